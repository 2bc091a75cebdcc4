#pragma once

#include "fileload/DataFileLoader.h"
#include "fileload/DataFileMonitor.h"

#include <QDialog>

class QListWidget;
class QPushButton;

namespace tqc {

class UserPrompt;

// " Data File Loading (Monitor)", opened by hand: the files waiting in the active folder and
// those already archived, loaded or deleted one by one or all at once. (The automatic load of
// the polling cycle runs the loader itself and needs no window.)
class DataFileMonitorWindow : public QDialog {
    Q_OBJECT
public:
    DataFileMonitorWindow(DataFileLoader& loader, FileLoadSettings settings, UserPrompt& prompt,
                          QWidget* parent = nullptr);

signals:
    // A QTM file was read completely: its station's device code is the relay's from now on.
    void deviceCodeRead(const QString& deviceCode);

private:
    void refresh();
    void setButtons();
    void load(const std::function<LoadReport()>& loading);
    void loadSelected();
    void deleteAll(QListWidget* list, const QString& folder, const QString& question);
    void deleteSelected(QListWidget* list, const QString& folder, const QString& question);
    // The selected name, or nothing after telling the operator that none is selected.
    std::optional<QString> selectedName(QListWidget* list);

    DataFileLoader& m_loader;
    FileLoadSettings m_settings;
    UserPrompt& m_prompt;
    QListWidget* m_active;
    QListWidget* m_archive;
    QPushButton* m_loadSelected;
    QPushButton* m_loadAll;
    QPushButton* m_deleteAllActive;
    QPushButton* m_deleteSelectedActive;
    QPushButton* m_deleteAllArchive;
    QPushButton* m_deleteSelectedArchive;
};

} // namespace tqc
