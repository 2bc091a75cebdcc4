#include "batch/MachineRuns.h"

namespace tqc {

namespace {

const QString DayFormat = QStringLiteral("yyyy-MM-dd");

// The run's summary from its counted batches, as assignments for "UPDATE xdatMachineRun SET",
// recounted on every save rather than incremented. Takes kcRun twice as bound values; dtLast
// becomes `lastWhenNoneCounted` (a fixed fragment) when no batch is counted.
QString summaryAssignments(const QString& lastWhenNoneCounted) {
    return QStringLiteral("intSamples = (SELECT COUNT(kcInspBatch) FROM xdatInspBatch "
                          "WHERE kcRun = ? AND ExType <> 1 AND NOT (dtActivation IS NULL)), "
                          "dtLast = COALESCE((SELECT MAX(dtBatchDate) FROM xdatInspBatch "
                          "WHERE kcRun = ? AND ExType <> 1 AND NOT (dtActivation IS NULL)), %1)")
        .arg(lastWhenNoneCounted);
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

std::optional<qint32> AddMachineRun(Database& target, const MachineRunRow& run) {
    const auto key = target.queryValue(
        target.dialect().insertReturningKey(QStringLiteral("xdatMachineRun"),
                                            {"kcMachine", "dtRunDate", "dtRepDate", "dtActivation"},
                                            QStringLiteral("kcRun")),
        {run.kcMachine, RunDay(run.sampleDay), RepDay(run.sampleDay),
         run.activation.isValid() ? QVariant(dateTimeToDb(run.activation))
                                  : QVariant(QMetaType::fromType<QString>())});
    return key ? std::optional<qint32>(key->toInt()) : std::nullopt;
}

bool UpdateMachineRun(Database& target, qint32 kcRun, const MachineRunRow& run,
                      const QDateTime& now) {
    const QString stamp = dateTimeToDb(now);
    return target.exec(
        QStringLiteral("UPDATE xdatMachineRun SET kcProduct = ?, strProductDesc = ?, "
                       "kcProfile = ?, kcUDF1 = ?, kcUDF2 = ?, ") +
            summaryAssignments(QStringLiteral("?")) +
            QStringLiteral(", dtUpdated = ?, strSource = ? WHERE kcRun = ?"),
        {run.kcProduct, run.strProductDesc, run.kcProfile, run.kcUDF1, run.kcUDF2, kcRun, kcRun,
         stamp, stamp, run.strSource, kcRun});
}

bool UpdateRunSummary(Database& target, qint32 kcRun, const QDateTime& now) {
    return target.exec(QStringLiteral("UPDATE xdatMachineRun SET ") +
                           summaryAssignments(QStringLiteral("dtLast")) +
                           QStringLiteral(", dtUpdated = ? WHERE kcRun = ?"),
                       {kcRun, kcRun, dateTimeToDb(now), kcRun});
}

} // namespace tqc
