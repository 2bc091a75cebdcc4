#pragma once

#include <QString>
#include <QStringList>

// The event box lines of data-file loading.
namespace tqc::FileLoadLines {

// One line per load: how many files were loaded (the name alone when one), and how many are left
// for the next cycle when the load's time was up.
QString loaded(const QStringList& names, qsizetype left);
QString failed(const QString& name, const QString& reason, const QString& keptAs);
QString stuck(const QString& name, const QString& reason);
QString notLoading(const QString& reason);
// An entry of the active folder that bears a data file's name but is no regular file.
QString notRegular(const QString& name, const QString& kind);
// A settled file that is not whole yet, and the reason it is kept as failed with when it stays
// so for `limitSeconds`.
QString incomplete(const QString& name, const QString& missing, int limitSeconds);
QString incompleteTooLong(const QString& missing, int limitSeconds);
// A kept file that changed after it failed, moved back into the active folder as `name`.
QString offeredAgain(const QString& keptPath, const QString& name);
// "Load ALL": the files it left because they are still changing or not whole yet.
QString leftWaiting(int changing, int incomplete, int stableSeconds);

} // namespace tqc::FileLoadLines
