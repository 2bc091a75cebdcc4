#pragma once

#include <QString>
#include <QStringList>

namespace tqc {

// The small launcher that starts the relay again once it has ended ("Restart App").
inline constexpr char DeferLaunchName[] = "deferlaunch";

// Where the relay looks for the launcher: the program folder first, then the folder the package
// installs it to (libexec/travenor-qc beside the executable's bin folder). The first file that
// exists and is not empty; else the program folder's path, which then reports it missing.
QString findDeferLaunch(const QString& appFolder, const QString& executableFolder);

// The launcher's arguments: wait for process `pid` to end, then start `program` with `arguments`
// in `folder`.
QStringList deferLaunchArguments(qint64 pid, const QString& folder, const QString& program,
                                 const QStringList& arguments);

} // namespace tqc
