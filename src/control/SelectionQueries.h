#pragma once

#include "control/AppSteps.h"

#include <QList>
#include <QString>

namespace tqc {

class Database;

// One entry of the selection dialog's lists: a code and, for types, machines and products, its
// description.
struct SelectionEntry {
    QString code;
    QString description;
    bool operator==(const SelectionEntry&) const = default;
};

// The entry to select first: the one whose code is current, else the first; -1 for an empty list.
int preselectedRow(const QList<SelectionEntry>& entries, const QString& current);

// The selection dialog's caption for a kind (" Machine Selection", ...).
QString selectionCaption(SelectionKind kind);

// Whether the kind chooses a type before its value (machine and product).
bool selectionHasTypes(SelectionKind kind);

// The target database's lists behind the selection dialog and the machine default it can store.
// A failed query gives an empty list and a failed save leaves the machine as it was, without a
// word: the operator's choice still becomes the current value, and the dialog goes on.
class SelectionQueries {
public:
    // The reference must outlive this object.
    explicit SelectionQueries(Database& target);

    // Machine or product types, by code; empty for UDF1 and UDF2.
    QList<SelectionEntry> selectionTypes(SelectionKind kind);
    // The machines or products of a type, by code; the UDF values used so far, highest first.
    QList<SelectionEntry> selectionValues(SelectionKind kind, const QString& typeCode);
    // Stores value as machine's default product (with its type), UDF1 or UDF2. False when
    // nothing was written: no such machine, the machine kind, or a failed statement.
    bool SaveSysDefault(SelectionKind kind, const QString& machine, const QString& value);

private:
    QList<SelectionEntry> entries(const QString& sql, const QVariantList& params);

    Database& m_target;
};

} // namespace tqc
