#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tqc {

class UserPrompt;

// The vocabulary of one kind of instrument database: where a sample's key and time stamp are,
// how its individual rows are numbered, and the fixed pieces of the scan, header and individual
// queries. The queries themselves are rendered for an engine by SourceQueries.h.
struct SourceType {
    QString dbSourceType;   // "SODIM", "KC", "QTM", "NEO" or "SNUS"
    bool KeyIsText = false; // false: the key is a whole number (SourceID), true: text (AltSourceID)
    // The whole-number key is the instrument's own, so two samples of one second are told apart
    // by it. The data-file loader's keys are not: a file loaded again gets a new one.
    bool KeyTellsSamplesApart = true;
    // The whole-number key grows with every sample stored (the database assigns it, or the
    // instrument counts on), so samples stored since a scan have keys above the ones it saw,
    // whatever their time stamps. NEO's text keys do not.
    bool KeyGrowsWithInsertion = true;
    QString KeyField;
    QString TimeField;
    QString IndvOrderField; // "NA" when the individual rows have no numbering column
    int ScanSamples = 0;    // how many of the newest samples a scan reads
    // The pieces of the scan query, which reads KeyField and TimeField newest first: the table,
    // the condition every offered sample meets ("" for none) and the grouping after it.
    QString ScanTable;
    QString ScanCondition;
    QString ScanGrouping;
    // The texts before and after the key of the header and individual queries.
    QString HeaderQueryHead;
    QString HeaderQueryTail;
    QString IndvQueryHead;
    QString IndvQueryTail;

    bool hasIndvOrderField() const { return IndvOrderField != QLatin1String("NA"); }
};

// What the operator is told when dbSourceType names none of the five types.
inline const QString IncorrectSourceTypeMessage = QStringLiteral(
    "An incorrect source database type has been assigned.  Please re-check the option settings.");

// The vocabulary for dbSourceType, or nothing when it names no known type (exact spelling).
std::optional<SourceType> sourceTypeNamed(const QString& dbSourceType, int ScanSamples);

// As sourceTypeNamed, and an unknown type is shown to the operator as
// IncorrectSourceTypeMessage; the caller then keeps the vocabulary it had.
std::optional<SourceType> SetSourceTypeStrings(const QString& dbSourceType, int ScanSamples,
                                               UserPrompt& prompt);

// The 55 measure columns of the NEO results view, in the order the individual query reads them.
const QStringList& neoMeasureNames();

} // namespace tqc
