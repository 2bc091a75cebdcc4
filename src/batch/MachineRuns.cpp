#include "batch/MachineRuns.h"

#include <algorithm>
#include <limits>

namespace tqc {

namespace {

const QString DayFormat = QStringLiteral("yyyy-MM-dd");

QVariant nullableDateTime(const QDateTime& value) {
    return value.isValid() ? QVariant(dateTimeToDb(value))
                           : QVariant(QMetaType::fromType<QString>());
}

} // namespace

QString RunDay(const QDate& sampleDay) {
    return sampleDay.toString(DayFormat) + QStringLiteral(" 00:00:00");
}

QString RepDay(const QDate& sampleDay) {
    return sampleDay.toString(DayFormat) + QStringLiteral(" 00:00:01");
}

bool FindMachineRun(Database& target, const MachineRunRow& run, std::optional<qint32>& kcRun) {
    QString sql = QStringLiteral(
        "SELECT kcRun FROM xdatMachineRun WHERE kcMachine = ? AND dtRunDate = ? AND ");
    QVariantList values{run.kcMachine, RunDay(run.sampleDay)};
    if (run.activation.isValid()) {
        sql += QStringLiteral("dtActivation = ?");
        values << dateTimeToDb(run.activation);
    } else {
        sql += QStringLiteral("dtActivation IS NULL");
    }
    const auto found = target.queryValue(sql, values);
    if (!found)
        return false;
    kcRun = found->isValid() ? std::optional<qint32>(found->toInt()) : std::nullopt;
    return true;
}

std::optional<qint32> WriteMachineRun(Database& target, const MachineRunRow& run,
                                      std::optional<qint32> existing, const QDateTime& now) {
    const QString stamp = dateTimeToDb(now);
    const QVariantList values{run.kcMachine,
                              RunDay(run.sampleDay),
                              RepDay(run.sampleDay),
                              nullableDateTime(run.activation),
                              run.kcProduct,
                              run.strProductDesc,
                              run.kcProfile,
                              run.kcUDF1,
                              run.kcUDF2,
                              0,
                              stamp,
                              stamp,
                              run.strSource};
    if (existing) {
        const bool updated = target.exec(
            QStringLiteral("UPDATE xdatMachineRun SET kcMachine = ?, dtRunDate = ?, dtRepDate = ?, "
                           "dtActivation = ?, kcProduct = ?, strProductDesc = ?, kcProfile = ?, "
                           "kcUDF1 = ?, kcUDF2 = ?, intSamples = ?, dtLast = ?, dtUpdated = ?, "
                           "strSource = ? WHERE kcRun = ?"),
            values + QVariantList{*existing});
        return updated ? existing : std::nullopt;
    }
    const auto key = target.queryValue(
        target.dialect().insertReturningKey(
            QStringLiteral("xdatMachineRun"),
            {"kcMachine", "dtRunDate", "dtRepDate", "dtActivation", "kcProduct", "strProductDesc",
             "kcProfile", "kcUDF1", "kcUDF2", "intSamples", "dtLast", "dtUpdated", "strSource"},
            QStringLiteral("kcRun")),
        values);
    return key ? std::optional<qint32>(key->toInt()) : std::nullopt;
}

std::optional<RunSummary> CountRunBatches(Database& target, qint32 kcRun) {
    const auto rows = target.query(
        QStringLiteral("SELECT COUNT(kcInspBatch), MAX(dtBatchDate) FROM xdatInspBatch "
                       "WHERE kcRun = ? AND ExType <> 1 AND NOT (dtActivation IS NULL)"),
        {kcRun});
    if (!rows)
        return std::nullopt;
    if (rows->isEmpty())
        return RunSummary{};
    return RunSummary{rows->first().value(0).toInt(), dateTimeFromDb(rows->first().value(1))};
}

bool WriteRunSummary(Database& target, qint32 kcRun, const RunSummary& summary,
                     const QDateTime& now) {
    // intSamples is a 16-bit column.
    const int samples = std::min(summary.SampleCount, int(std::numeric_limits<qint16>::max()));
    return target.exec(
        QStringLiteral("UPDATE xdatMachineRun SET intSamples = ?, dtLast = COALESCE(?, dtLast), "
                       "dtUpdated = ? WHERE kcRun = ?"),
        {samples, nullableDateTime(summary.LastBatch), dateTimeToDb(now), kcRun});
}

} // namespace tqc
