#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <span>

namespace tqc {

class Database;

// One entry of an assignment pick list: the code written back and the text beside it.
struct PickRow {
    QString code;
    QString label;
    bool operator==(const PickRow&) const = default;
};

// A source type the relay serves, and the source column that names its machine.
struct SourceTypeChoice {
    QString code;
    QString label;
    QString machineColumn;
};

// "Source Type Assignment": the source types, in the order of their table (SourceType.h).
std::span<const SourceTypeChoice> sourceTypeChoices();

// "Source Field Assignment": the measurement columns of a source type (an exact, upper-case
// code); empty for any other text.
QStringList sourceFieldsOf(const QString& sourceType);
// Its column heading: "Field Name  (" + the type as typed + ")".
QString sourceFieldHeading(const QString& sourceType);

// The first row of "Measurement Assignment": choosing it clears the item code and description.
inline const QString NoAssignmentLabel = QStringLiteral("No Assignment (Null)");

// "Measurement Assignment": the no-assignment row, then xlutInspItemLib by code. A failed read
// leaves the rows read so far.
QList<PickRow> inspectionItemRows(Database& config);
// "Device Code Assignment": xlutDevice by code.
QList<PickRow> deviceRows(Database& config);
// The position of the row holding this code, or -1.
int rowOfCode(const QList<PickRow>& rows, const QString& code);

// The library description of an inspection item; empty when the code is not a number, the row
// is missing or the database cannot be read.
QString inspItemDescription(Database& target, const QString& kcInspItemLib);

} // namespace tqc
