#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimer;

namespace tqc {

class LogTableModel;

// " Export Error Messages": writes one diagnostic log to a CSV or XML file and closes itself
// 1500 ms after a successful export.
class ExportDialog : public QDialog {
    Q_OBJECT
public:
    // secrets are masked in the written file; table must outlive the dialog.
    ExportDialog(const LogTableModel& table, QStringList secrets, QWidget* parent = nullptr);

private:
    void pickFile();
    void exportFile();
    void showResult(const QString& text);

    const LogTableModel& m_table;
    QStringList m_secrets;
    QRadioButton* m_csv;
    QRadioButton* m_xml;
    QLineEdit* m_file;
    QFrame* m_complete;
    QLabel* m_result;
    QTimer* m_unload;
};

} // namespace tqc
