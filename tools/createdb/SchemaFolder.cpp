/*
 * Picks the schema folder: the installed one, found relative to the executable, if it exists, else
 * the build-time source path.
 */
#include "SchemaFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tqc {

QString defaultSchemaFolder() {
    const QString installed =
        QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                            .filePath(QStringLiteral(TQC_SCHEMA_FROM_BINDIR)));
    return QFileInfo(installed).isDir() ? installed : QStringLiteral(TQC_SOURCE_SCHEMA_DIR);
}

} // namespace tqc
