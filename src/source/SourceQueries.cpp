#include "source/SourceQueries.h"

#include "db/Dialect.h"

#include <algorithm>

namespace tqc {

namespace {

QVariant boundKey(const SourceType& type, const SampleKey& key) {
    return type.KeyIsText ? QVariant(key.AltSourceID) : QVariant(key.SourceID);
}

// The sample's time stamp to the second, as a half-open one-second range: a source that keeps
// fractions of a second still matches the time the scan reported.
void appendTimeCriterion(SourceQuery& query, const SourceType& type, const QDateTime& sampleTime) {
    const QDateTime second = sampleTime.addMSecs(-sampleTime.time().msec());
    query.sql += QStringLiteral(" AND %1 >= ? AND %1 < ?").arg(type.TimeField);
    query.values << second << second.addSecs(1);
}

} // namespace

SourceQuery ScanQuery(const SourceType& type, const Dialect& dialect) {
    // A negative ScanSamples reads no rows on every engine: SQLite would take it as no limit.
    const int rows = std::max(0, type.ScanSamples);
    return {QStringLiteral("SELECT ") + dialect.topPrefix(rows) + type.ScanQueryBody +
                dialect.limitSuffix(rows),
            {}};
}

SourceQuery HeaderQuery(const SourceType& type, const Dialect& dialect, const SampleKey& key,
                        const QDateTime& sampleTime) {
    SourceQuery query{type.HeaderQueryHead + QLatin1Char('?') + type.HeaderQueryTail,
                      {boundKey(type, key)}};
    if (!type.KeyIsText || dialect.engine() == Engine::Sqlite)
        appendTimeCriterion(query, type, sampleTime);
    return query;
}

SourceQuery IndvQuery(const SourceType& type, const SampleKey& key) {
    const QString criterion = type.KeyIsText
                                  ? QStringLiteral("?) ")
                                  : QStringLiteral("? AND %1 > 0").arg(type.IndvOrderField);
    return {type.IndvQueryHead + criterion + type.IndvQueryTail, {boundKey(type, key)}};
}

} // namespace tqc
