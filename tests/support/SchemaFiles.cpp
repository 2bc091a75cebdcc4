#include "SchemaFiles.h"

#include <QDir>
#include <QFile>

namespace tqc {

QString schemaFilePath(const QString& relativePath) {
    return QDir(qEnvironmentVariable("TQC_SCHEMA_DIR")).filePath(relativePath);
}

QString readSchemaFile(const QString& relativePath) {
    QFile file(schemaFilePath(relativePath));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace tqc
