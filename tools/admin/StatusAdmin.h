#pragma once

#include "db/Database.h"
#include "db/StatusRow.h"
#include "monitor/ValueRequest.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tqc {

// One relay as its status row shows it.
struct StatusLine {
    QString workstation;
    QString device;
    QString version;
    QString mode;
    QString recent;
    std::optional<qint64> driftSeconds;  // local minus server clock at the last write
    std::optional<qint64> secondsSilent; // since the last write, by the server's clock
};

// Every status row, ordered by workstation and device; nothing when the read failed (the reason
// is in target.lastError()). `serverNow` is the server's current time (invalid: unknown).
std::optional<QList<StatusLine>> listStatusRows(Database& target, const QDateTime& serverNow);

// The list as aligned text, one relay a line under a heading.
QString formatStatusLines(const QList<StatusLine>& lines);

// The remote commands by the names an administrator gives them: "Shutdown PC", "Restart PC",
// "Shutdown App", "Restart App", "Logout Admin", "Sync Local DT", "Read Value", "Write Value".
QStringList remoteCommandNames();

// Leaves command `name` (with the request text in strRecent for Read/Write Value) in the row of
// `key`. The error text, empty on success.
QString sendRemoteCommand(Database& target, const StatusRowKey& key, const QString& name,
                          const std::optional<QString>& request);

struct RemoteAnswer {
    enum class Outcome { Done, Failed, TimedOut };
    Outcome outcome = Outcome::TimedOut;
    QString mode;   // the acknowledgment as the row holds it
    QString recent; // strRecent: the answer of Read/Write Value
};

// Looks at the row up to `looks` times, calling `pause` between two looks, until the relay
// acknowledged command `name` with "(Proc)" or "(Error)". For Read/Write Value the answer is
// complete once strRecent no longer holds the request.
RemoteAnswer waitForAnswer(Database& target, const StatusRowKey& key, const QString& name,
                           const std::optional<QString>& request, int looks,
                           const std::function<void()>& pause);

} // namespace tqc
