#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;

namespace tqc {

class DiagnosticLogs;
class LogTableModel;

// " Performance Monitoring - Debugging": the performance log and the message log in two grids,
// each with its "Clear Entires" and "Export to File". Closing only hides it; the rows stay.
// With the pop-up box ticked, a new message row brings the window up.
class DebugWindow : public QWidget {
    Q_OBJECT
public:
    // secrets gives the texts an export must mask (read when an export starts).
    DebugWindow(DiagnosticLogs& logs, std::function<QStringList()> secrets,
                QWidget* parent = nullptr);

    void showWindow();

private:
    QWidget* buildLogArea(LogTableModel* table, const QString& gridName, const QString& clearName,
                          const QString& exportName);
    void openExportDialog(LogTableModel* table);

    std::function<QStringList()> m_secrets;
    QCheckBox* m_popUp;
};

} // namespace tqc
