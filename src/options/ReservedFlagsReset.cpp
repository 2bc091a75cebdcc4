/*
 * Releases reserved samples in QualityTests in one transaction: it counts the distinct reservation
 * counters whose flag is not 0, sets those flags to 0 and commits. Any failed step rolls back and
 * returns the database's error; describe turns the result into the operator's text.
 */
#include "options/ReservedFlagsReset.h"

namespace tqc {

namespace {

ReservedFlagsResult failed(Database& source) {
    // The error is taken before rolling back, so what is reported is the error of the failed step.
    ReservedFlagsResult result{.ok = false, .releasedSamples = 0, .error = source.lastError()};
    source.rollback();
    return result;
}

} // namespace

ReservedFlagsResult resetReservedFlags(Database& source) {
    if (!source.begin())
        return {.ok = false, .releasedSamples = 0, .error = source.lastError()};
    // A NULL flag counts as taken: the scan looks only at rows whose flag is 0.
    const QString notFree = QStringLiteral(" WHERE ReservedFlag <> ? OR ReservedFlag IS NULL");
    const auto taken = source.queryValue(
        QStringLiteral("SELECT COUNT(DISTINCT ReservedCounter) FROM QualityTests") + notFree, {0});
    if (!taken)
        return failed(source);
    // Counted before this update: counters 7, 7 and 9 with flags 1, NULL and 2 release 2 samples.
    if (!source.exec(QStringLiteral("UPDATE QualityTests SET ReservedFlag = ?") + notFree, {0, 0}))
        return failed(source);
    if (!source.commit())
        return failed(source);
    return {.ok = true, .releasedSamples = taken->toLongLong(), .error = {}};
}

QString describe(const ReservedFlagsResult& result) {
    if (!result.ok)
        return QStringLiteral("0  ") + result.error.number + QStringLiteral(" - ") +
               result.error.description;
    return QStringLiteral("Reserved flags reset: ") + QString::number(result.releasedSamples) +
           (result.releasedSamples == 1 ? QStringLiteral(" sample released.")
                                        : QStringLiteral(" samples released."));
}

} // namespace tqc
