#pragma once

#include "db/Dialect.h"
#include "source/SourceQueries.h"
#include "source/SourceType.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tqc {

class Database;
struct Settings;

// One sample of the source as the relay would take it: its key, its time stamp and the data tags
// its header gives.
struct SourceSample {
    SampleKey key;
    QDateTime time;      // to the second
    QString machine;     // from the header column, or the saved data tag
    QString product;     // from the header column; empty when the product is not taken from it
    QString headerFault; // why a data tag of the header cannot be written; empty when all can
};

// The type as it reads samples whatever the relay has done to them: a type that reserves rows
// (SODIM) reads its taken rows too, so the header and individual queries see relayed samples.
SourceType withTakenRows(SourceType type);

// The header read of every sample stamped from `from` on, oldest first: the type's own header
// query with the time range in place of the key. Nothing when the type's header query has no
// WHERE to take the key's place.
std::optional<SourceQuery> samplesFromQuery(const SourceType& type, const QDateTime& from);

// Every sample stamped from `from` on, oldest first, in one read; nothing when the source could
// not be read (the reason in its lastError()).
std::optional<QList<SourceSample>> readSourceSamples(Database& source, const SourceType& type,
                                                     const Settings& settings,
                                                     const QDateTime& from, Engine targetEngine);

} // namespace tqc
