#pragma once

#include "control/StartupSequence.h"
#include "source/DataTags.h"
#include "ui/ScreenFit.h"

#include <QMainWindow>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QGroupBox;

namespace tqc {

struct AppSteps;
struct Settings;
class ClickableLabel;
class CodeKeypad;
class CollectionControl;
class EventBox;
class EventBoxView;
class SetupAccess;

// The widgets of the "Batch Settings (Data Tags)" frame.
struct BatchTagWidgets {
    QLineEdit* txtDevice;
    QLineEdit* txtMachine;
    QLineEdit* txtProduct;
    QLabel* lblProductDesc;
    QLineEdit* txtUDF1;
    QLineEdit* txtUDF2;
    QPushButton* cmdMachine;
    QPushButton* cmdProduct;
    QPushButton* cmdUDF1;
    QPushButton* cmdUDF2;
};

// frmMain: shows the state of the relay and forwards the operator's clicks to the controllers.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The size it opens at: its frame included, it fits a 1366×768 screen beside a 40-pixel
    // taskbar, the smallest screen a plant's workstation has.
    static constexpr QSize DefaultSize{1024, 768 - 40 - WindowFrameRoom.height()};

    MainWindow(const Settings& settings, StartupSequence& startup, CollectionControl& collection,
               SetupAccess& setup, EventBox& events, const DataTags& tags, AppSteps& steps,
               QWidget* parent = nullptr);

    // "CONNECTED"/"OFFLINE" beside "Source db" and "Stavemark QC".
    void showSourceState(const QString& text, const QColor& background);
    void showTargetState(const QString& text, const QColor& background);
    // "Last Detected Sample", set by the history refresh.
    void setLastDetectedSample(const QString& text);
    QTableView* historyGrid() const { return m_history; }
    // Shows the event box in txtEvent from now on; a run without a display never calls it, so
    // it lays no text out.
    void followEventBox();
    const BatchTagWidgets& batchTags() const { return m_tags; }
    // Closes the window for a close request of this source; false when the request was refused
    // or put off.
    bool closeFor(CloseSource source);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    QWidget* buildCollectionFrame();
    QWidget* buildConnectionFrame();
    QWidget* buildBatchFrame();
    QWidget* buildEventsFrame();
    QWidget* buildHistoryFrame();
    void buildStartupPanel();
    void placeOverlays();

    void showCollectionState(bool on);
    // Paints the data tags: texts, grey or white fields, Select buttons, description.
    void showDataTags();
    void applySettings();
    void showCodePanel();

    const Settings& m_settings;
    StartupSequence& m_startup;
    CollectionControl& m_collection;
    SetupAccess& m_setup;
    EventBox& m_events;
    const DataTags& m_dataTags;
    AppSteps& m_steps;

    QPushButton* m_collect = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_nextPoll = nullptr;
    QLabel* m_lastPoll = nullptr;
    QLabel* m_lastSample = nullptr;
    QWidget* m_connectionFrame = nullptr;
    ClickableLabel* m_sourceStat = nullptr;
    QLabel* m_targetStat = nullptr;
    BatchTagWidgets m_tags{};
    QPushButton* m_debug = nullptr;
    QPushButton* m_loader = nullptr;
    EventBoxView* m_eventBox = nullptr;
    QTableView* m_history = nullptr;
    ClickableLabel* m_startupPanel = nullptr;
    CodeKeypad* m_codePanel = nullptr;
    CloseSource m_closeSource = CloseSource::Window; // of the close event being delivered
};

} // namespace tqc
