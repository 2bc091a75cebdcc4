#pragma once

#include <QString>
#include <QStringList>

namespace tqc {

// The texts of the " Data File Loading (Monitor)" window.
namespace MonitorTexts {
inline const QString Title = QStringLiteral(" Data File Loading (Monitor)");
inline const QString NoFileSelected = QStringLiteral("There is no file selected.");
inline const QString DeleteAllActive = QStringLiteral("Delete all files from the active folder?");
inline const QString DeleteAllArchive = QStringLiteral("Delete all files from the archive folder?");
// A question about one file: the question, an empty line, the file name.
inline QString aboutFile(const QString& question, const QString& fileName) {
    return question + QStringLiteral("\r\n\r\n") + fileName;
}
inline const QString LoadSelected =
    QStringLiteral("Load the following file from the active folder?");
inline const QString DeleteSelectedActive =
    QStringLiteral("Delete the following file from the active folder?");
inline const QString DeleteSelectedArchive =
    QStringLiteral("Delete the following file from the archive folder?");
} // namespace MonitorTexts

// Which of the window's six buttons are enabled.
struct MonitorButtons {
    bool loadSelected = false;
    bool loadAll = false;
    bool deleteAllActive = false;
    bool deleteSelectedActive = false;
    bool deleteAllArchive = false;
    bool deleteSelectedArchive = false;
    bool operator==(const MonitorButtons&) const = default;
};

// All off during an automatic load; otherwise each frame's buttons while its list has files.
MonitorButtons setButtons(bool autoLoad, qsizetype activeFiles, qsizetype archiveFiles);

// "Delete ALL" and "Delete Selected": deletes the named files of `folder`; a file that cannot
// be deleted stays and the others are still deleted. Returns the names that stayed.
QStringList deleteFiles(const QString& folder, const QStringList& names);

} // namespace tqc
