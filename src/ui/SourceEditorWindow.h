#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;
class QTableView;

namespace tqc {

class SourceEditing;
class SourceTableModel;
class UserPrompt;

// The editor's questions and messages.
namespace SourceEditorTexts {
inline const QString Title = QStringLiteral(" Source Database Viewer/Editor");
inline const QString DeleteOne =
    QStringLiteral("Delete the selected record from the source database?");
inline const QString DeleteAll = QStringLiteral("Delete all records from the source database?");
inline const QString NothingToDelete = QStringLiteral("There are no records to delete.");
inline const QString NothingSelected = QStringLiteral("There is no record selected.");
} // namespace SourceEditorTexts

// " Source Database Viewer/Editor": the samples of the local source file in an editable grid
// (newest first), the record count and file size, deletion of one record (DEL key) or of all,
// the individuals of the current sample, and compaction of the file. Modal.
class SourceEditorWindow : public QDialog {
    Q_OBJECT
public:
    // refreshDelayMs: how long after a single deletion the grid and statistics are read again.
    SourceEditorWindow(SourceEditing& editing, UserPrompt& prompt, int refreshDelayMs = 1500,
                       QWidget* parent = nullptr);

    // Loads the grid and the statistics.
    void GetData();

    void done(int result) override; // a cell still being edited is written first

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void deleteSelectedRecord();
    void deleteAllRecords();
    void viewIndividuals();
    void compactDatabase();
    // Long work on the file: a wait cursor and a note, the controls off until it is done.
    void setBusy(const QString& note);

    SourceEditing& m_editing;
    UserPrompt& m_prompt;
    SourceTableModel* m_model;
    QTableView* m_grid;
    QLabel* m_records;
    QLabel* m_fileSize;
    QLabel* m_hint;
    QLabel* m_busy;
    QPushButton* m_deleteAll;
    QPushButton* m_compact;
    QPushButton* m_individuals;
    QTimer m_tmrRefresh;
};

} // namespace tqc
