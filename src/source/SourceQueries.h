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
};

// The ScanSamples newest samples, newest first, with their KeyField and TimeField columns.
SourceQuery ScanQuery(const SourceType& type, const Dialect& dialect);

// The header row of one sample. A local (SQLite) source also matches the sample's time stamp to
// the second; a server source does so for whole-number keys only.
SourceQuery HeaderQuery(const SourceType& type, const Dialect& dialect, const SampleKey& key,
                        const QDateTime& sampleTime);

// The individual rows of one sample, in their order (the same text on every engine).
SourceQuery IndvQuery(const SourceType& type, const SampleKey& key);

} // namespace tqc
