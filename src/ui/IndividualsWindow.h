#pragma once

#include <QDialog>

class QTableView;

namespace tqc {

class SourceEditing;
class SourceTableModel;

// " Individuals Table": the individual rows of one sample, editable like the sample grid.
class IndividualsWindow : public QDialog {
    Q_OBJECT
public:
    IndividualsWindow(SourceEditing& editing, qint32 sampleId, QWidget* parent = nullptr);

    // Loads the rows of the sample; a failure is logged and leaves the grid empty.
    void GetData(qint32 sampleId);

    void done(int result) override; // a cell still being edited is written first

private:
    SourceEditing& m_editing;
    SourceTableModel* m_model;
    QTableView* m_grid;
};

} // namespace tqc
