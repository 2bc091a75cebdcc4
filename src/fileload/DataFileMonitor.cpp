/*
 * Works out which monitor buttons may be pressed, and deletes a chosen list of files one at a
 * time.
 */
#include "fileload/DataFileMonitor.h"

#include "fileload/FileDisposal.h"

#include <QDir>

namespace tqc {

MonitorButtons setButtons(bool autoLoad, qsizetype activeFiles, qsizetype archiveFiles) {
    if (autoLoad)
        return {};
    const bool active = activeFiles > 0;
    const bool archive = archiveFiles > 0;
    // With no automatic load, 3 active files and an empty archive, the four active-folder buttons
    // are on and both archive buttons are off.
    return {active, active, active, active, archive, archive};
}

QStringList deleteFiles(const QString& folder, const QStringList& names) {
    QStringList stayed;
    for (const QString& name : names) {
        QString why;
        // The reason is dropped. One failure does not stop the remaining deletions.
        if (!deleteDataFile(QDir(folder).filePath(name), why))
            stayed << name;
    }
    return stayed;
}

} // namespace tqc
