#include "SchemaFiles.h"

#include <QDir>
#include <QFile>

namespace tqc {

QString schemaFilePath(const QString& relativePath) {
    // ctest sets the variable; a test binary started by hand falls back to the source tree.
    const QString folder =
        qEnvironmentVariable("TQC_SCHEMA_DIR", QStringLiteral(TQC_SOURCE_SCHEMA_DIR));
    return QDir(folder).filePath(relativePath);
}

QString readSchemaFile(const QString& relativePath) {
    QFile file(schemaFilePath(relativePath));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace tqc
