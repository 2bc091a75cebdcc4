#pragma once

#include "db/Database.h"

namespace tqc {

// What "Reset Reserved Flags (Sodim DB only)" did.
struct ReservedFlagsResult {
    bool ok = false;
    qint64 releasedSamples = 0; // samples with at least one rod that was taken
    DbError error;
};

// Frees every SODIM rod row for the next scan (ReservedFlag = 0), in one transaction: either all
// rows are freed or, on an error, every flag stays as it was.
ReservedFlagsResult resetReservedFlags(Database& source);

// The operator's account of the result: how many samples were released, or the error line
// ("0  <number> - <description>").
QString describe(const ReservedFlagsResult& result);

} // namespace tqc
