#include "StatusAdmin.h"

#include "db/ServerTime.h"
#include "log/ControlEscape.h"
#include "log/DiagnosticLogs.h"
#include "settings/SettingKeys.h"

#include <algorithm>

namespace tqc {

std::optional<qint64> secondsBetween(const QDateTime& from, const QDateTime& to) {
    // A failed server reading is stored as the zero date-time: it is no time to count from.
    const auto known = [](const QDateTime& time) { return time.isValid() && time != ZeroDateTime; };
    if (!known(from) || !known(to))
        return std::nullopt;
    return from.secsTo(to);
}

namespace {

const QString PendingSuffix = QStringLiteral(" (xRem)");

// Why nothing may be sent to a row whose strMode is `mode` and that was written at `written`:
// a command waits there, or an answer another sender may still have to read. An answer stays
// until the relay's next status write; one older than that is nobody's any more. An answer of
// unknown age (a clock that could not be read) is taken as fresh: the next write replaces it.
std::optional<QString> busyWith(Database& target, const QString& mode, const QVariant& written) {
    if (mode.endsWith(PendingSuffix))
        return QStringLiteral("the relay is busy: \"%1\" waits to be taken up")
            .arg(escapeControls(mode));
    if (!mode.endsWith(QLatin1String(" (Proc)")) && !mode.endsWith(QLatin1String(" (Error)")))
        return std::nullopt;
    DiagnosticLogs quiet;
    const std::optional<qint64> age =
        secondsBetween(dateTimeFromDb(written), GetServerDate(target, quiet));
    if (age && *age > SilentAfterSeconds)
        return std::nullopt;
    return QStringLiteral("the relay is busy: the answer \"%1\" may not have been read yet; send "
                          "again after the relay's next status write")
        .arg(escapeControls(mode));
}

bool takesRequest(const QString& name) {
    return name == QLatin1String("Read Value") || name == QLatin1String("Write Value");
}

QString secondsText(const std::optional<qint64>& seconds) {
    return seconds ? QString::number(*seconds) : QStringLiteral("-");
}

} // namespace

std::optional<QList<StatusLine>> listStatusRows(Database& target, const QDateTime& serverNow) {
    const std::optional<Rows> rows = target.query(
        QStringLiteral("SELECT strWorkstation, strSoftwareCode, strVersion, strMode, strRecent, "
                       "dtServer, dtLocal FROM xlogAppStatus ORDER BY strWorkstation, "
                       "strSoftwareCode"));
    if (!rows)
        return std::nullopt;
    QList<StatusLine> lines;
    for (const QSqlRecord& row : *rows) {
        const QDateTime server = dateTimeFromDb(row.value(QStringLiteral("dtServer")));
        const QDateTime local = dateTimeFromDb(row.value(QStringLiteral("dtLocal")));
        lines.append({row.value(QStringLiteral("strWorkstation")).toString(),
                      row.value(QStringLiteral("strSoftwareCode")).toString(),
                      row.value(QStringLiteral("strVersion")).toString(),
                      row.value(QStringLiteral("strMode")).toString(),
                      shownRecent(row.value(QStringLiteral("strRecent")).toString()),
                      secondsBetween(server, local), secondsBetween(server, serverNow)});
    }
    return lines;
}

QString shownRecent(const QString& recent) {
    // Read as the relay reads it (from the first "[" on, whatever stands before), so whatever it
    // would write to a secret is hidden here.
    const ValueRequest request = parseValueRequest(recent, ValueRequestKind::Write);
    const SettingKey* key = findSettingKey(request.section.trimmed(), request.key.trimmed());
    if (!key || !key->secret)
        return recent;
    return QStringLiteral("[%1]{%2}(hidden)").arg(request.section, request.key);
}

QString formatStatusLines(const QList<StatusLine>& lines) {
    QList<QStringList> table{{QStringLiteral("WORKSTATION"), QStringLiteral("DEVICE"),
                              QStringLiteral("VERSION"), QStringLiteral("MODE"),
                              QStringLiteral("LAST BATCH"), QStringLiteral("DRIFT(s)"),
                              QStringLiteral("SILENT(s)")}};
    for (const StatusLine& line : lines) {
        const bool silent = line.secondsSilent && *line.secondsSilent > SilentAfterSeconds;
        QStringList cells{line.workstation,
                          line.device,
                          line.version,
                          silent ? QStringLiteral("NOT REPORTING (last: %1)").arg(line.mode)
                                 : line.mode,
                          line.recent,
                          secondsText(line.driftSeconds),
                          secondsText(line.secondsSilent)};
        // The rows are anybody's writing: a control character must not move the terminal.
        for (QString& cell : cells)
            cell = escapeControls(cell);
        table.append(cells);
    }
    QList<qsizetype> widths(table.first().size(), 0);
    for (const QStringList& row : table)
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    QString text;
    for (const QStringList& row : table) {
        QStringList cells;
        for (qsizetype i = 0; i < row.size(); ++i)
            cells << row[i].leftJustified(widths[i]);
        text += cells.join(QStringLiteral("  ")).trimmed() + u'\n';
    }
    return text;
}

QStringList remoteCommandNames() {
    return {QStringLiteral("Shutdown PC"),  QStringLiteral("Restart PC"),
            QStringLiteral("Shutdown App"), QStringLiteral("Restart App"),
            QStringLiteral("Logout Admin"), QStringLiteral("Sync Local DT"),
            QStringLiteral("Read Value"),   QStringLiteral("Write Value")};
}

SendResult sendRemoteCommand(Database& target, const StatusRowKey& key, const QString& name,
                             const std::optional<QString>& request) {
    if (!remoteCommandNames().contains(name))
        return {SendResult::Outcome::Failed,
                QStringLiteral("unknown command \"%1\"").arg(escapeControls(name))};
    if (takesRequest(name) != request.has_value())
        return {SendResult::Outcome::Failed, takesRequest(name)
                                                 ? name + QStringLiteral(" needs a request")
                                                 : name + QStringLiteral(" takes no request")};
    QStringList assignments{QStringLiteral("strMode = ?")};
    QVariantList values{QString(name + PendingSuffix)};
    if (request) {
        assignments << QStringLiteral("strRecent = ?");
        values << *request;
    }
    const QString update = QStringLiteral("UPDATE xlogAppStatus SET ") + assignments.join(u", ") +
                           QStringLiteral(" WHERE strWorkstation = ? AND strSoftwareCode = ? AND "
                                          "COALESCE(strMode, '') = ?");
    // The relay's own status write may change the mode between the look and the change.
    constexpr int Attempts = 3;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const std::optional<Rows> rows =
            selectStatusRow(target, key, QStringLiteral("strMode, dtServer"));
        if (!rows)
            return {SendResult::Outcome::Failed, target.lastError().description};
        if (rows->isEmpty())
            return {SendResult::Outcome::Failed,
                    QStringLiteral("no relay reports for workstation \"%1\" and device \"%2\"")
                        .arg(escapeControls(key.workstation), escapeControls(key.deviceCode))};
        const QString mode = rows->first().value(QStringLiteral("strMode")).toString();
        if (const std::optional<QString> busy =
                busyWith(target, mode, rows->first().value(QStringLiteral("dtServer"))))
            return {SendResult::Outcome::Busy, *busy};
        const std::optional<int> changed = target.execCounted(
            update, QVariantList(values) << key.workstation << key.deviceCode << mode);
        if (!changed)
            return {SendResult::Outcome::Failed, target.lastError().description};
        if (*changed > 0)
            return {SendResult::Outcome::Sent, {}};
    }
    return {SendResult::Outcome::Busy,
            QStringLiteral("the relay is busy: its row keeps changing; send again")};
}

RemoteAnswer waitForAnswer(Database& target, const StatusRowKey& key, const QString& name,
                           const std::optional<QString>& request, int looks,
                           const std::function<void()>& pause) {
    const QString done = name + QStringLiteral(" (Proc)");
    const QString failed = name + QStringLiteral(" (Error)");
    const bool writing = name == QLatin1String("Write Value");
    const ValueRequest asked = parseValueRequest(
        request.value_or(QString()), writing ? ValueRequestKind::Write : ValueRequestKind::Read);
    for (int look = 0; look < looks; ++look) {
        if (look > 0)
            pause();
        const std::optional<Rows> rows =
            selectStatusRow(target, key, QStringLiteral("strMode, strRecent"));
        if (!rows || rows->isEmpty())
            continue;
        const QString mode = rows->first().value(QStringLiteral("strMode")).toString();
        if (mode != done && mode != failed)
            continue;
        const auto outcome =
            mode == done ? RemoteAnswer::Outcome::Done : RemoteAnswer::Outcome::Failed;
        if (!request)
            return {outcome, mode, {}};
        // The send took the row only while no other command or unread answer was in it, so the
        // acknowledgment is this request's; its answer is there once the request is replaced.
        const QString result = rows->first().value(QStringLiteral("strRecent")).toString();
        if (result == *request)
            continue;
        // A written value answers with itself.
        const bool ours =
            !writing || outcome == RemoteAnswer::Outcome::Failed || result == asked.third;
        if (ours)
            return {outcome, mode, result};
    }
    return {};
}

} // namespace tqc
