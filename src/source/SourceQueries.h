#pragma once

#include "source/SourceType.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

namespace tqc {

class Dialect;

// A statement for the source connection: SQL text with '?' placeholders and the values bound to
// them in order. Keys and times are always bound, never written into the text.
struct SourceQuery {
    QString sql;
    QVariantList values;
};

// The key of one sample: SourceID for whole-number keys, AltSourceID for text keys.
struct SampleKey {
    qint32 SourceID = 0;
    QString AltSourceID;

    // The key as event lines quote it: the text key, or else the number.
    QString text() const { return AltSourceID.isEmpty() ? QString::number(SourceID) : AltSourceID; }
};

// Which samples a scan reads: at most `rows`, newest first, none stamped after `newest` (a time
// stamp as the source returned it, so that it compares in the source's own terms, or a
// date-time); a null bound reads from the newest sample on.
struct ScanRange {
    int rows = 0;
    QVariant newest;
};

// The ScanSamples newest samples, newest first, with their KeyField and TimeField columns.
SourceQuery scanQuery(const SourceType& type, const Dialect& dialect);
SourceQuery scanQuery(const SourceType& type, const Dialect& dialect, const ScanRange& range);

// The samples stored after the one keyed `afterKey` (keys that grow with insertion), in the order
// they were stored, at most `rows`, with their KeyField and TimeField columns: a range read on
// the key.
SourceQuery insertedSinceQuery(const SourceType& type, const Dialect& dialect, qint64 afterKey,
                               int rows);
// The samples of the given keys (whole numbers) that are still offered, in key order, with their
// KeyField and TimeField columns: an indexed read by key.
SourceQuery samplesKeyedQuery(const SourceType& type, const Dialect& dialect,
                              const QList<qint64>& keys);
// The source's highest whole-number key, offered or not (NULL when it holds no sample).
QString highestKeySql(const SourceType& type);
// The source's lowest whole-number key among the samples stamped at or after a bound time,
// offered or not (NULL when there is none).
QString lowestKeySinceSql(const SourceType& type);

// The header row of one sample. A local (SQLite) source also matches the sample's time stamp to
// the second; a server source does so for whole-number keys only. `storedTime` is the time
// stamp as the scan read it: a source that keeps text in another form ("T", an offset) matches
// it exactly, where the second range would miss it.
SourceQuery headerQuery(const SourceType& type, const Dialect& dialect, const SampleKey& key,
                        const QDateTime& sampleTime, const QVariant& storedTime = {});

// The individual rows of one sample, in their order (the same text on every engine).
SourceQuery indvQuery(const SourceType& type, const SampleKey& key);

} // namespace tqc
