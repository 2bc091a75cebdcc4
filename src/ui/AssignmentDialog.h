#pragma once

#include "options/AssignmentLists.h"

#include <QDialog>

#include <optional>

class QTreeWidget;

namespace tqc {

// One assignment dialog ("Source Type Assignment", "Source Field Assignment", "Measurement
// Assignment", "Device Code Assignment"): a pick list of one or two columns, "Apply" and
// "&Cancel". "Apply" (or a double-click) closes it with the picked row; with nothing picked it
// closes without a choice.
class AssignmentDialog : public QDialog {
    Q_OBJECT
public:
    // One heading gives a one-column list of the rows' codes; `preselected` -1 selects nothing.
    AssignmentDialog(const QString& title, const QStringList& headings, const QList<PickRow>& rows,
                     int preselected, QWidget* parent = nullptr);

    // The row chosen with "Apply"; nothing after "&Cancel" or when no row was selected.
    std::optional<PickRow> picked() const { return m_picked; }

private:
    void applyAndClose();

    QList<PickRow> m_rows;
    QTreeWidget* m_list = nullptr;
    std::optional<PickRow> m_picked;
};

} // namespace tqc
