#pragma once

#include "control/ValueRequest.h"
#include "db/Database.h"
#include "db/StatusRow.h"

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

// Seconds from one status-row time to another; nothing when either is unknown (invalid, or the
// zero date-time a failed server reading leaves).
std::optional<qint64> secondsBetween(const QDateTime& from, const QDateTime& to);

// Every status row, ordered by workstation and device; nothing when the read failed (the reason
// is in target.lastError()). `serverNow` is the server's current time (invalid: unknown).
std::optional<QList<StatusLine>> listStatusRows(Database& target, const QDateTime& serverNow);

// The list as aligned text, one relay a line under a heading; a relay silent for longer than
// SilentAfterSeconds shows "NOT REPORTING" before its last mode.
QString formatStatusLines(const QList<StatusLine>& lines);

// strRecent as it may be shown: a pending Write Value request for a setting marked secret keeps
// its section and key but not its value, whatever text stands before its "[".
QString shownRecent(const QString& recent);

// The remote commands by the names an administrator gives them: "Shutdown PC", "Restart PC",
// "Shutdown App", "Restart App", "Logout Admin", "Sync Local DT", "Read Value", "Write Value".
QStringList remoteCommandNames();

// A relay whose row has not been written for longer than this is listed as not reporting: three
// status periods of 30 seconds.
inline constexpr qint64 SilentAfterSeconds = 90;

struct SendResult {
    enum class Outcome {
        Sent,   // the command waits in the row for the relay
        Busy,   // another command still waits there; nothing was changed
        Failed, // unknown command or relay, or the database failed
    };
    Outcome outcome = Outcome::Failed;
    QString message; // why it was not sent, for Busy and Failed
};

// Leaves command `name` in the row of `key`, with `request` in strRecent (Read Value and Write
// Value only, as formatValueRequest makes it). Busy, changing nothing, while another command waits
// in the row (strMode ending in " (xRem)") or its answer ("(Proc)", "(Error)") is younger than
// SilentAfterSeconds and still unreplaced by the relay's next status write, as its sender may not
// have read it yet. The change is a compare-and-set on the strMode looked at, so of two senders
// at once one is Busy and neither overwrites the other. Every sender goes through here.
SendResult sendRemoteCommand(Database& target, const StatusRowKey& key, const QString& name,
                             const std::optional<QString>& request = std::nullopt);

struct RemoteAnswer {
    enum class Outcome { Done, Failed, TimedOut };
    Outcome outcome = Outcome::TimedOut;
    QString mode;   // the acknowledgment as the row holds it
    QString result; // Read/Write Value: the answer to this request
};

// Looks at the row up to `looks` times, calling `pause` between two looks, until the relay
// acknowledged command `name` with "(Proc)" or "(Error)". For Read/Write Value the answer is
// complete once strRecent no longer holds the request; a write's answer must name its value.
// The row is this sender's alone from a successful send until its answer is read (see
// sendRemoteCommand), so an acknowledgment seen here answers this very request.
RemoteAnswer waitForAnswer(Database& target, const StatusRowKey& key, const QString& name,
                           const std::optional<QString>& request, int looks,
                           const std::function<void()>& pause);

} // namespace tqc
