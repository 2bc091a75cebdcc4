#pragma once

#include "db/ConnectionParameters.h"

#include <QTemporaryDir>

namespace tqc {

// A real SQLite database file in a temporary folder, built from SQL text or a schema file;
// removed with the folder.
class SqliteTestFile {
public:
    explicit SqliteTestFile(const QString& fileName = QStringLiteral("test.db"));

    // Creates the file (if needed) and runs the script on it; false with error() on failure.
    bool create(const QString& sqlText);
    bool createFromSchema(const QString& relativeSchemaPath); // e.g. "target/sqlite.sql"

    const QString& path() const { return m_path; }
    const QString& error() const { return m_error; }
    QString folder() const { return m_dir.path(); }
    ConnectionParameters spec() const; // an ordinary open: the file must exist

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_error;
};

} // namespace tqc
