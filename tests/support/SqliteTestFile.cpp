/*
 * Builds a test SQLite database file in the object's temporary folder. create opens it with file
 * creation allowed and runs SQL text on it, and createFromSchema reads a schema file and passes it
 * to create; both leave the connection's first error text in m_error.
 */
#include "SqliteTestFile.h"

#include "SchemaFiles.h"
#include "db/Database.h"
#include "db/SqlScript.h"

namespace tqc {

SqliteTestFile::SqliteTestFile(const QString& fileName)
    : m_path(m_dir.filePath(fileName)) {}

ConnectionParameters SqliteTestFile::spec() const {
    ConnectionParameters spec;
    spec.databaseName = m_path;
    return spec;
}

bool SqliteTestFile::create(const QString& sqlText) {
    ConnectionParameters creating = spec();
    creating.createSqliteFile = true;
    Database db;
    if (!db.open(creating) || !runSqlScript(db, sqlText)) {
        m_error = db.firstErrorText();
        return false;
    }
    return true;
}

bool SqliteTestFile::createFromSchema(const QString& relativeSchemaPath) {
    const QString script = readSchemaFile(relativeSchemaPath);
    // An empty script is taken as a schema file that could not be read.
    if (script.isEmpty()) {
        m_error = QStringLiteral("Cannot read schema file ") + schemaFilePath(relativeSchemaPath);
        return false;
    }
    return create(script);
}

} // namespace tqc
