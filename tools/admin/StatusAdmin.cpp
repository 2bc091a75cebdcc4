#include "StatusAdmin.h"

#include "db/ServerTime.h"

#include <algorithm>

namespace tqc {

namespace {

// A failed server reading is stored as the zero date-time: it is no time to count from.
bool isKnownTime(const QDateTime& time) {
    return time.isValid() && time != ZeroDateTime;
}

std::optional<qint64> secondsBetween(const QDateTime& from, const QDateTime& to) {
    if (!isKnownTime(from) || !isKnownTime(to))
        return std::nullopt;
    return from.secsTo(to);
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
                      row.value(QStringLiteral("strRecent")).toString(),
                      secondsBetween(server, local), secondsBetween(server, serverNow)});
    }
    return lines;
}

QString formatStatusLines(const QList<StatusLine>& lines) {
    QList<QStringList> table{{QStringLiteral("WORKSTATION"), QStringLiteral("DEVICE"),
                              QStringLiteral("VERSION"), QStringLiteral("MODE"),
                              QStringLiteral("LAST BATCH"), QStringLiteral("DRIFT(s)"),
                              QStringLiteral("SILENT(s)")}};
    for (const StatusLine& line : lines)
        table.append({line.workstation, line.device, line.version, line.mode, line.recent,
                      secondsText(line.driftSeconds), secondsText(line.secondsSilent)});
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

QString sendRemoteCommand(Database& target, const StatusRowKey& key, const QString& name,
                          const std::optional<QString>& request) {
    if (!remoteCommandNames().contains(name))
        return QStringLiteral("unknown command \"%1\"").arg(name);
    const std::optional<Rows> rows = selectStatusRow(target, key, QStringLiteral("strMode"));
    if (!rows)
        return target.lastError().description;
    if (rows->isEmpty())
        return QStringLiteral("no relay reports for workstation \"%1\" and device \"%2\"")
            .arg(key.workstation, key.deviceCode);
    QStringList columns{QStringLiteral("strMode")};
    QVariantList values{QString(name + QStringLiteral(" (xRem)"))};
    if (request) {
        columns << QStringLiteral("strRecent");
        values << *request;
    }
    return updateStatusRow(target, key, columns, values) ? QString()
                                                         : target.lastError().description;
}

RemoteAnswer waitForAnswer(Database& target, const StatusRowKey& key, const QString& name,
                           const std::optional<QString>& request, int looks,
                           const std::function<void()>& pause) {
    const QString done = name + QStringLiteral(" (Proc)");
    const QString failed = name + QStringLiteral(" (Error)");
    for (int look = 0; look < looks; ++look) {
        if (look > 0)
            pause();
        const std::optional<Rows> rows =
            selectStatusRow(target, key, QStringLiteral("strMode, strRecent"));
        if (!rows || rows->isEmpty())
            continue;
        const QString mode = rows->first().value(QStringLiteral("strMode")).toString();
        const QString recent = rows->first().value(QStringLiteral("strRecent")).toString();
        if (mode == failed)
            return {RemoteAnswer::Outcome::Failed, mode, recent};
        if (mode == done && (!request || recent != *request))
            return {RemoteAnswer::Outcome::Done, mode, recent};
    }
    return {};
}

} // namespace tqc
