#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace tqc {

class Database;

// One data file's sample as it goes into the source database: the SampleData columns, and the
// SampleIndv columns besides SampleID and IndvID with one value list per individual, in IndvID
// order (1, 2, 3 ...). Names must already be known columns; values are bound.
struct SampleRows {
    QStringList sampleColumns;
    QVariantList sampleValues;
    QStringList individualColumns;
    QList<QVariantList> individuals;
};

// IndvID is a 16-bit number.
inline constexpr qsizetype MaxIndividuals = 32767;
inline const QString TooManyIndividuals = QStringLiteral("More than 32767 individuals");

// Stores the sample and all its individuals in one source transaction, or nothing: returns the
// SampleID the database generated, or nothing with the database's reason in `why`.
std::optional<qint32> storeSample(Database& source, const SampleRows& rows, QString& why);

// A count field (batch size, pack count, number of columns) as a 16-bit whole number; nothing
// with the reason in `why` when it is not one. `what` names the field in that reason.
std::optional<qint16> countField(const QString& text, const QString& what, QString& why);

// A measured value as the database receives it: its text, or null (the column stays unset) when
// the field is empty.
QVariant measuredValue(const QString& text);

} // namespace tqc
