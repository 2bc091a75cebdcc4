/*
 * Builds and runs the statements that read, create and update this relay's xlogAppStatus row, each
 * ending with the same key condition that binds workstation, then device code. The run functions
 * pass their builder's text and values to Database.
 */
#include "db/StatusRow.h"

namespace tqc {

namespace {

const QString KeyCondition = QStringLiteral(" WHERE strWorkstation = ? AND strSoftwareCode = ?");

} // namespace

QString statusRowSelectSql(const QString& columns) {
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM xlogAppStatus") +
           KeyCondition;
}

QString statusRowCreateSql(Engine engine) {
    // SQL Server has no ON CONFLICT, so insert-if-absent is a MERGE; HOLDLOCK keeps the key range
    // locked through the statement.
    if (engine == Engine::SqlServer)
        return QStringLiteral(
            "MERGE xlogAppStatus WITH (HOLDLOCK) AS existing USING (SELECT ? AS ws, ? AS "
            "dev) AS wanted ON existing.strWorkstation = wanted.ws AND "
            "existing.strSoftwareCode = wanted.dev WHEN NOT MATCHED THEN INSERT "
            "(strWorkstation, strSoftwareCode) VALUES (wanted.ws, wanted.dev);");
    // PostgreSQL and SQLite both take ON CONFLICT DO NOTHING, so they share this text.
    return QStringLiteral("INSERT INTO xlogAppStatus (strWorkstation, strSoftwareCode) "
                          "VALUES (?, ?) ON CONFLICT DO NOTHING");
}

std::optional<Rows> selectStatusRow(Database& target, const StatusRowKey& key,
                                    const QString& columns) {
    return target.query(statusRowSelectSql(columns), {key.workstation, key.deviceCode});
}

bool createStatusRow(Database& target, const StatusRowKey& key) {
    return target.exec(statusRowCreateSql(target.engine()), {key.workstation, key.deviceCode});
}

bool updateStatusRow(Database& target, const StatusRowKey& key, const QStringList& columns,
                     const QVariantList& values, const std::optional<QString>& expectedMode) {
    const SqlStatement update = statusRowUpdate(key, columns, values, expectedMode);
    return target.exec(update.sql, update.values);
}

SqlStatement statusRowUpdate(const StatusRowKey& key, const QStringList& columns,
                             const QVariantList& values,
                             const std::optional<QString>& expectedMode) {
    QStringList assignments;
    for (const QString& column : columns)
        assignments << column + QStringLiteral(" = ?");
    QString sql =
        QStringLiteral("UPDATE xlogAppStatus SET ") + assignments.join(u", ") + KeyCondition;
    // Values bind in the order of the text: SET values, then workstation and device code, then the
    // expected mode; e.g. columns {dtLocal} give "UPDATE xlogAppStatus SET dtLocal = ? WHERE ..."
    // with three values.
    QVariantList params = values;
    params << key.workstation << key.deviceCode;
    if (expectedMode) {
        sql += QStringLiteral(" AND COALESCE(strMode, '') = ?");
        // A null text would bind as NULL, which equals nothing.
        params << (expectedMode->isNull() ? QStringLiteral("") : *expectedMode);
    }
    return {sql, params};
}

} // namespace tqc
