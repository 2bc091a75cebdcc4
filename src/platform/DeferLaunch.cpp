/*
 * Locates the restart launcher among two candidate paths and builds its argument list in the order
 * it reads: pid, folder, program, then the program's own arguments.
 */
#include "platform/DeferLaunch.h"

#include <QDir>
#include <QFileInfo>

namespace tqc {

QString findDeferLaunch(const QString& appFolder, const QString& executableFolder) {
    const QString inProgramFolder = QDir(appFolder).filePath(QLatin1String(DeferLaunchName));
    // E.g. executable folder /usr/bin gives /usr/libexec/travenor-qc/deferlaunch once cleanPath
    // folds "bin/..".
    const QString installed =
        QDir::cleanPath(executableFolder + QStringLiteral("/../libexec/travenor-qc/") +
                        QLatin1String(DeferLaunchName));
    for (const QString& candidate : {inProgramFolder, installed}) {
        const QFileInfo file(candidate);
        // An empty file is passed over like a missing one.
        if (file.isFile() && file.size() > 0)
            return QDir::cleanPath(file.absoluteFilePath());
    }
    return inProgramFolder;
}

QStringList deferLaunchArguments(qint64 pid, const QString& folder, const QString& program,
                                 const QStringList& arguments) {
    return QStringList{QString::number(pid), folder, program} + arguments;
}

} // namespace tqc
