#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace tqc {

class UserPrompt;

// Everything the relay knows about one kind of instrument database: how the operator picks it,
// where a sample's key and time stamp are, how its individual rows are numbered, the fixed
// pieces of the scan, header and individual queries (rendered for an engine by SourceQueries.h),
// and what the options dialog and the source editor do with it. Adding a source type means one
// more row in the table of SourceType.cpp and its schema under schema/source/.
struct SourceType {
    QString dbSourceType;  // the settings code: "SODIM", "KC", "QTM", "NEO" or "SNUS"
    QString caption;       // its line in the options dialog's list of types
    QString machineColumn; // the header column that names the machine, offered as MachineField
    QStringList fields;    // the measurement columns offered for the mapping rows
    // The row count query that tells the options dialog the source answers.
    QString probeQuery;

    bool KeyIsText = false; // false: the key is a whole number (SourceID), true: text (AltSourceID)
    // The whole-number key is the instrument's own, so two samples of one second are told apart
    // by it. The data-file loader's keys are not: a file loaded again gets a new one.
    bool KeyTellsSamplesApart = true;
    // The whole-number key grows with every sample stored (the database assigns it, or the
    // instrument counts on), so samples stored since a scan have keys above the ones it saw,
    // whatever their time stamps. NEO's text keys do not.
    bool KeyGrowsWithInsertion = true;
    // Each individual row carries a flag the relay sets once the row is relayed or canceled
    // (SODIM's ReservedFlag); the scan and the individual query read free rows only.
    bool reservesRows = false;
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
    // The source editor works on ScanTable and, where the individual rows have a table of their
    // own, indvTable (numbered by IndvOrderField). Not editable: the samples live in the
    // instrument's own views (NEO).
    bool editable = true;
    QString indvTable;

    bool hasIndvOrderField() const { return IndvOrderField != QLatin1String("NA"); }
};

// What the operator is told when dbSourceType names none of the types.
inline const QString IncorrectSourceTypeMessage = QStringLiteral(
    "An incorrect source database type has been assigned.  Please re-check the option settings.");

// Every source type, in the order the options dialog lists them (ScanSamples 0).
std::span<const SourceType> sourceTypes();
// Their codes, in that order.
QStringList sourceTypeCodes();

// The vocabulary for dbSourceType, or nothing when it names no known type (exact spelling).
std::optional<SourceType> sourceTypeNamed(const QString& dbSourceType, int scanSamples);

// As sourceTypeNamed, and an unknown type is shown to the operator as
// IncorrectSourceTypeMessage; the caller then keeps the vocabulary it had.
std::optional<SourceType> SetSourceTypeStrings(const QString& dbSourceType, int scanSamples,
                                               UserPrompt& prompt);

// The 55 measure columns of the NEO results view, in the order the individual query reads them.
const QStringList& neoMeasureNames();

} // namespace tqc
