#include "batch/MachineRuns.h"

namespace tqc {

namespace {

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

QDateTime RunDay(const QDate& sampleDay) {
    return QDateTime(sampleDay, QTime(0, 0));
}

QDateTime RepDay(const QDate& sampleDay) {
    return QDateTime(sampleDay, QTime(0, 0, 1));
}

bool FindMachineRun(Database& target, const MachineRunRow& run, std::optional<qint32>& kcRun) {
    QString sql = QStringLiteral(
        "SELECT kcRun FROM xdatMachineRun WHERE kcMachine = ? AND dtRunDate = ? AND ");
    QVariantList values{run.kcMachine, RunDay(run.sampleDay)};
    if (run.activation.isValid()) {
        sql += QStringLiteral("dtActivation = ?");
        values << run.activation;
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
    const auto key = target.insertReturningKey(
        QStringLiteral("xdatMachineRun"), {"kcMachine", "dtRunDate", "dtRepDate", "dtActivation"},
        {run.kcMachine, RunDay(run.sampleDay), RepDay(run.sampleDay), run.activation},
        QStringLiteral("kcRun"));
    return key ? std::optional<qint32>(qint32(*key)) : std::nullopt;
}

bool UpdateMachineRun(Database& target, qint32 kcRun, const MachineRunRow& run,
                      const QDateTime& now) {
    return target.exec(
        QStringLiteral("UPDATE xdatMachineRun SET kcProduct = ?, strProductDesc = ?, "
                       "kcProfile = ?, kcUDF1 = ?, kcUDF2 = ?, ") +
            summaryAssignments(QStringLiteral("?")) +
            QStringLiteral(", dtUpdated = ?, strSource = ? WHERE kcRun = ?"),
        {run.kcProduct, run.strProductDesc, run.kcProfile, run.kcUDF1, run.kcUDF2, kcRun, kcRun,
         now, now, run.strSource, kcRun});
}

bool UpdateRunSummary(Database& target, qint32 kcRun, const QDateTime& now) {
    return target.exec(QStringLiteral("UPDATE xdatMachineRun SET ") +
                           summaryAssignments(QStringLiteral("dtLast")) +
                           QStringLiteral(", dtUpdated = ? WHERE kcRun = ?"),
                       {kcRun, kcRun, now, kcRun});
}

} // namespace tqc
