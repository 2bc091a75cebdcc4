#include "source/SourceQueries.h"

#include "db/Dialect.h"

#include <QStringList>

#include <algorithm>

namespace tqc {

namespace {

QVariant boundKey(const SourceType& type, const SampleKey& key) {
    return type.KeyIsText ? QVariant(key.AltSourceID) : QVariant(key.SourceID);
}

// The sample's time stamp to the second, as a half-open one-second range: a source that keeps
// fractions of a second still matches the time the scan reported. The stored form, when given,
// matches as well: text in another form than the bound one compares wrongly as text.
void appendTimeCriterion(SourceQuery& query, const SourceType& type, const QDateTime& sampleTime,
                         const QVariant& storedTime) {
    const QDateTime second = sampleTime.addMSecs(-sampleTime.time().msec());
    if (storedTime.isNull()) {
        query.sql += QStringLiteral(" AND %1 >= ? AND %1 < ?").arg(type.TimeField);
        query.values << second << second.addSecs(1);
        return;
    }
    query.sql += QStringLiteral(" AND (%1 = ? OR (%1 >= ? AND %1 < ?))").arg(type.TimeField);
    query.values << storedTime << second << second.addSecs(1);
}

// The samples whose key meets `criterion`, in key order, at most `rows`, with their KeyField and
// TimeField columns.
SourceQuery keyedQuery(const SourceType& type, const Dialect& dialect, const QString& criterion,
                       const QVariantList& values, int rows) {
    rows = std::max(0, rows);
    QString sql = QStringLiteral("SELECT ") + dialect.topPrefix(rows) + type.KeyField +
                  QStringLiteral(", ") + type.TimeField + QStringLiteral(" from ") +
                  type.ScanTable + QStringLiteral(" Where ");
    if (!type.ScanCondition.isEmpty())
        sql += type.ScanCondition + QStringLiteral(" AND ");
    sql += criterion + type.ScanGrouping + QStringLiteral(" ORDER BY %1").arg(type.KeyField) +
           dialect.limitSuffix(rows);
    return {sql, values};
}

} // namespace

SourceQuery scanQuery(const SourceType& type, const Dialect& dialect) {
    return scanQuery(type, dialect, {type.ScanSamples, {}});
}

SourceQuery scanQuery(const SourceType& type, const Dialect& dialect, const ScanRange& range) {
    // A negative row count reads no rows on every engine: SQLite would take it as no limit.
    const int rows = std::max(0, range.rows);
    SourceQuery query{QStringLiteral("SELECT ") + dialect.topPrefix(rows) + type.KeyField +
                          QStringLiteral(", ") + type.TimeField + QStringLiteral(" from ") +
                          type.ScanTable,
                      {}};
    const bool bounded = !range.newest.isNull();
    if (!type.ScanCondition.isEmpty() || bounded)
        query.sql += QStringLiteral(" Where ");
    query.sql += type.ScanCondition;
    if (!type.ScanCondition.isEmpty() && bounded)
        query.sql += QStringLiteral(" AND ");
    if (bounded) {
        query.sql += type.TimeField + QStringLiteral(" <= ?");
        query.values << range.newest;
    }
    // The key orders samples of one time stamp, so that pages follow on from each other.
    query.sql += type.ScanGrouping +
                 QStringLiteral(" ORDER BY %1 DESC, %2 DESC").arg(type.TimeField, type.KeyField) +
                 dialect.limitSuffix(rows);
    return query;
}

SourceQuery insertedSinceQuery(const SourceType& type, const Dialect& dialect, qint64 afterKey,
                               int rows) {
    return keyedQuery(type, dialect, type.KeyField + QStringLiteral(" > ?"), {afterKey}, rows);
}

SourceQuery samplesKeyedQuery(const SourceType& type, const Dialect& dialect,
                              const QList<qint64>& keys) {
    QStringList marks(keys.size(), QStringLiteral("?"));
    QVariantList values;
    for (const qint64 key : keys)
        values << key;
    return keyedQuery(type, dialect,
                      type.KeyField + QStringLiteral(" IN (") + marks.join(u',') + u')', values,
                      int(keys.size()));
}

QString highestKeySql(const SourceType& type) {
    return QStringLiteral("SELECT MAX(%1) FROM %2").arg(type.KeyField, type.ScanTable);
}

QString lowestKeySinceSql(const SourceType& type) {
    return QStringLiteral("SELECT MIN(%1) FROM %2 WHERE %3 >= ?")
        .arg(type.KeyField, type.ScanTable, type.TimeField);
}

SourceQuery headerQuery(const SourceType& type, const Dialect& dialect, const SampleKey& key,
                        const QDateTime& sampleTime, const QVariant& storedTime) {
    SourceQuery query{type.HeaderQueryHead + QLatin1Char('?') + type.HeaderQueryTail,
                      {boundKey(type, key)}};
    if (!type.KeyIsText || dialect.engine() == Engine::Sqlite)
        appendTimeCriterion(query, type, sampleTime, storedTime);
    return query;
}

SourceQuery indvQuery(const SourceType& type, const SampleKey& key) {
    const QString criterion = type.KeyIsText
                                  ? QStringLiteral("?) ")
                                  : QStringLiteral("? AND %1 > 0").arg(type.IndvOrderField);
    return {type.IndvQueryHead + criterion + type.IndvQueryTail, {boundKey(type, key)}};
}

} // namespace tqc
