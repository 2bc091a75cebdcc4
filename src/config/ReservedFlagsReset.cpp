/*
 * Frees every taken rod row in one source transaction, first counting the samples it releases, and
 * turns the outcome into a line of text.
 */
#include "config/ReservedFlagsReset.h"

namespace tqc {

namespace {

// The error is taken before the rollback so that the result carries the failing step's text.
ReservedFlagsResult failed(Database& source) {
    ReservedFlagsResult result{.ok = false, .releasedSamples = 0, .error = source.lastError()};
    source.rollback();
    return result;
}

} // namespace

ReservedFlagsResult ResetReservedFlags(Database& source) {
    if (!source.begin())
        return {.ok = false, .releasedSamples = 0, .error = source.lastError()};
    // Counted inside the transaction before the update, so the figure covers exactly the rows this
    // reset frees; distinct counters mean a sample with five taken rods counts once.
    const auto taken = source.queryValue(
        QStringLiteral(
            "SELECT COUNT(DISTINCT ReservedCounter) FROM QualityTests WHERE ReservedFlag <> ?"),
        {0});
    if (!taken)
        return failed(source);
    if (!source.exec(
            QStringLiteral("UPDATE QualityTests SET ReservedFlag = ? WHERE ReservedFlag <> ?"),
            {0, 0}))
        return failed(source);
    if (!source.commit())
        return failed(source);
    return {.ok = true, .releasedSamples = taken->toLongLong(), .error = {}};
}

QString describe(const ReservedFlagsResult& result) {
    if (!result.ok)
        return QStringLiteral("0  ") + result.error.number + QStringLiteral(" - ") +
               result.error.description;
    // One released sample reads "1 sample released."; a failure reads "0  ", the error number, " -
    // " and the description.
    return QStringLiteral("Reserved flags reset: ") + QString::number(result.releasedSamples) +
           (result.releasedSamples == 1 ? QStringLiteral(" sample released.")
                                        : QStringLiteral(" samples released."));
}

} // namespace tqc
