/*
 * Builds the main window from frames for collection control, connection states, batch data tags,
 * events and sample history, with a start-up panel and a code keypad laid over the central widget.
 * The window keeps references to the settings, start-up sequence, collection control, setup
 * access, event box, data tags and steps it is given, forwards clicks to them, and redraws its
 * labels and buttons from their signals. An event filter on the central widget and the connection
 * frame places the overlays again whenever either one moves or resizes. Closing always passes
 * through closeEvent, where the start-up sequence decides whether the window may close; closeFor
 * records who asked for the duration of that call.
 */
#include "app/MainWindow.h"

#include "app/ClickableLabel.h"
#include "control/AppSteps.h"
#include "control/CollectionControl.h"
#include "control/SetupAccess.h"
#include "control/StartupSequence.h"
#include "settings/Settings.h"
#include "source/TagFieldRules.h"
#include "ui/AboutBox.h"
#include "ui/CodeKeypad.h"
#include "ui/EventBoxView.h"
#include "ui/NamedWidget.h"
#include "ui/PanelStyle.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableView>
#include <QVBoxLayout>

namespace tqc {

namespace {

// Green on black marks a running collection; light grey and white backgrounds tell locked data-tag
// fields from changeable ones.
const QColor RunningText(0, 255, 0);
const QColor LockedField(224, 224, 224);
const QColor OpenField(255, 255, 255);

// A dark-grey caption above a value or field; it is created with a parent, so the widget tree
// deletes it.
QLabel* headerLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { color: rgb(70, 70, 70); }"));
    return label;
}

// The field stays read-only either way; only its base colour shows whether the rule counts it as
// changeable.
void showTagField(QLineEdit* field, const TagFieldRule& rule) {
    field->setText(rule.text);
    QPalette colours = field->palette();
    colours.setColor(QPalette::Base, rule.changeable ? OpenField : LockedField);
    field->setPalette(colours);
}

// Visibility and enabling are set apart, so a rule can show a Select button greyed out.
void showSelectButton(QPushButton* button, const SelectButtonRule& rule) {
    button->setVisible(rule.visible);
    button->setEnabled(rule.enabled);
}

} // namespace

// Every argument is kept by reference, so each object passed in must outlive the window.
MainWindow::MainWindow(const Settings& settings, StartupSequence& startup,
                       CollectionControl& collection, SetupAccess& setup, EventBox& events,
                       const DataTags& tags, AppSteps& steps, QWidget* parent)
    : QMainWindow(parent)
    , m_settings(settings)
    , m_startup(startup)
    , m_collection(collection)
    , m_setup(setup)
    , m_events(events)
    , m_dataTags(tags)
    , m_steps(steps) {
    // The object names give the window, its frames, widgets and actions fixed names that findChild
    // can look up.
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral(" Travenor QC"));
    // Every later scaledFont call starts from this enlarged window font, so all frames grow with
    // it.
    setFont(scaledFont(font(), 1.15, false));

    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(8);
    auto* top = new QHBoxLayout;
    // Of any width the window gains, the collection frame takes three fifths and the connection
    // frame two fifths.
    top->addWidget(buildCollectionFrame(), 3);
    top->addWidget(buildConnectionFrame(), 2);
    layout->addLayout(top);
    layout->addWidget(buildBatchFrame());
    // The event box and the history share the height the window gains.
    layout->addWidget(buildEventsFrame(), 1);
    // With stretches 1 and 2, the history gets two thirds of the extra height and the event box
    // one third.
    layout->addWidget(buildHistoryFrame(), 2);

    buildMenus();
    // The start-up panel is created after the frames, so it begins above them; the keypad follows
    // so it can sit above the panel.
    buildStartupPanel();
    m_codePanel = new CodeKeypad(m_setup, central);
    // Both are watched: the central widget sets the overlays' area and the connection frame sets
    // the hole in the start-up panel's mask.
    central->installEventFilter(this);
    m_connectionFrame->installEventFilter(this);

    connect(&m_collection, &CollectionControl::collectionChanged, this,
            &MainWindow::showCollectionState);
    // The countdown reaches the window as whole seconds and is shown as a bare number.
    connect(&m_collection, &CollectionControl::countdownChanged, this,
            [this](int seconds) { m_nextPoll->setText(QString::number(seconds)); });
    connect(&m_collection, &CollectionControl::lastScanChanged, m_lastPoll, &QLabel::setText);

    connect(&m_startup, &StartupSequence::startupPanelHidden, m_startupPanel, &QWidget::hide);
    connect(&m_startup, &StartupSequence::startupCaptionChanged, m_startupPanel, &QLabel::setText);
    connect(&m_startup, &StartupSequence::settingsApplied, this, &MainWindow::applySettings);
    // A full settings load and an immediate change both refresh the same two button visibilities.
    connect(&m_startup, &StartupSequence::immediateSettingsApplied, this,
            &MainWindow::applySettings);
    // The collection button stays disabled until the start-up sequence enables it.
    connect(&m_startup, &StartupSequence::collectionControlEnabled, m_collect,
            &QWidget::setEnabled);
    connect(&m_startup, &StartupSequence::minimizeRequested, this, &QWidget::showMinimized);
    // A deferred close goes through closeFor, so closeEvent knows the start-up sequence asked for
    // it.
    connect(&m_startup, &StartupSequence::deferredCloseDue, this, &MainWindow::closeFor);

    connect(&m_setup, &SetupAccess::panelChanged, this, &MainWindow::showCodePanel);

    connect(&m_dataTags, &DataTags::changed, this, &MainWindow::showDataTags);

    // Drawn once here so the window is correct before any controller sends its first signal.
    showCollectionState(false);
    applySettings();
    showDataTags();
    m_collect->setFocus();
    // Every caption stays whole: the window never becomes smaller than its layouts need.
    setMinimumSize(minimumSizeHint());
    // expandedTo keeps the starting size no smaller than the minimum in either direction: a
    // default 800 wide against a 900-wide minimum opens 900 wide.
    resize(DefaultSize.expandedTo(minimumSize()));
}

// The view starts following the program's event box only when this is called; the constructor does
// not call it.
void MainWindow::followEventBox() {
    m_eventBox->follow(m_events);
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    QAction* options = file->addAction(QStringLiteral("Options"));
    options->setObjectName(QStringLiteral("mnuOptions"));
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("mnuExit"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    QAction* about = help->addAction(QStringLiteral("About"));
    about->setObjectName(QStringLiteral("mnuAbout"));

    // The Options item only signals SetupAccess; what opens, if anything, is decided there.
    connect(options, &QAction::triggered, &m_setup, &SetupAccess::optionsRequested);
    // Exit uses plain close(), so closeEvent sees whatever close source is current when it is
    // chosen.
    connect(exit, &QAction::triggered, this, &QWidget::close);
    connect(about, &QAction::triggered, this, [this] { AboutBox(this).exec(); });
}

QWidget* MainWindow::buildCollectionFrame() {
    auto* frame =
        named(new QGroupBox(QStringLiteral("Data Collection Control"), this), "fraCollection");
    auto* grid = new QGridLayout(frame);
    grid->setHorizontalSpacing(16);

    m_collect = named(new QPushButton(frame), "chkCollection");
    m_collect->setCheckable(true);
    m_collect->setEnabled(false); // until the delayed start-up has run
    m_collect->setMinimumHeight(48);
    m_collect->setFont(scaledFont(font(), 1.2, true));
    // The button's new checked state is only a request: it is then redrawn from collectionOn(), so
    // a change the controller refuses springs back.
    connect(m_collect, &QPushButton::clicked, this, [this](bool checked) {
        m_collection.setCollectionOn(checked);
        showCollectionState(m_collection.collectionOn());
    });

    m_status = named(new QLabel(QStringLiteral("Stopped"), frame), "pnlStatus");
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setFont(scaledFont(font(), 2.0, true));
    m_status->setMinimumHeight(48);

    m_nextPoll = named(new QLabel(QStringLiteral("0"), frame), "lblNextPoll");
    m_nextPoll->setFont(scaledFont(font(), 2.6, true));
    m_lastPoll = named(new QLabel(frame), "lblLastPoll");
    m_lastSample = named(new QLabel(frame), "lblLastSample");
    for (QLabel* value : {m_lastPoll, m_lastSample}) {
        value->setFont(scaledFont(font(), 1.15, true));
        // Room for a whole date-time, so the frame keeps its width as the texts change.
        value->setMinimumWidth(
            QFontMetrics(value->font()).horizontalAdvance(QStringLiteral("Mmm 00, 0000 00:00:00")) +
            8);
    }

    grid->addWidget(m_collect, 0, 0);
    // The status spans columns 1 and 2; only those two stretch, so the collection button keeps its
    // natural width.
    grid->addWidget(m_status, 0, 1, 1, 2);
    grid->addWidget(headerLabel(QStringLiteral("Next Scan"), frame), 1, 0);
    grid->addWidget(headerLabel(QStringLiteral("Last Scan"), frame), 1, 1);
    grid->addWidget(headerLabel(QStringLiteral("Last Detected Sample"), frame), 1, 2);
    grid->addWidget(m_nextPoll, 2, 0);
    grid->addWidget(m_lastPoll, 2, 1);
    grid->addWidget(m_lastSample, 2, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    return frame;
}

QWidget* MainWindow::buildConnectionFrame() {
    auto* frame =
        named(new QGroupBox(QStringLiteral("Database Connection Status"), this), "fraConnections");
    m_connectionFrame = frame;
    auto* grid = new QGridLayout(frame);
    m_sourceStat = named(new ClickableLabel(frame), "lblSourceStat");
    m_targetStat = named(new QLabel(frame), "lblTargetStat");
    const QFont stateFont = scaledFont(font(), 1.4, true);
    int row = 0;
    // Both state labels share one font, size and alignment; the captions become the headers in
    // column 0.
    for (auto [caption, label] : {std::pair<const char*, QLabel*>{"Source db", m_sourceStat},
                                  std::pair<const char*, QLabel*>{"Stavemark QC", m_targetStat}}) {
        auto* header = new QLabel(QString::fromLatin1(caption), frame);
        header->setFont(scaledFont(font(), 1.2, false));
        label->setFont(stateFont);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumSize(170, 44);
        // Neutral black on the button colour until the first connection state arrives.
        paintLabel(label, Qt::black, palette().color(QPalette::Button));
        grid->addWidget(header, row, 0);
        grid->addWidget(label, row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    // A click on the source state is passed to the start-up sequence, where it takes part in the
    // configuration gesture.
    connect(m_sourceStat, &ClickableLabel::clicked, &m_startup,
            &StartupSequence::sourceStatusClicked);
    return frame;
}

QWidget* MainWindow::buildBatchFrame() {
    auto* frame = named(new QGroupBox(QStringLiteral("Batch Settings (Data Tags)"), this),
                        "fraBatchSettings");
    auto* grid = new QGridLayout(frame);
    auto field = [frame](const char* name) {
        auto* edit = named(new QLineEdit(frame), name);
        edit->setReadOnly(true); // filled by the program and the selection dialog
        // No focus, so tabbing skips the tag fields and goes between the buttons.
        edit->setFocusPolicy(Qt::NoFocus);
        return edit;
    };
    auto select = [frame](const char* name) {
        return named(new QPushButton(QStringLiteral("Select"), frame), name);
    };
    m_tags.txtDevice = field("txtDevice");
    m_tags.txtMachine = field("txtMachine");
    m_tags.txtProduct = field("txtProduct");
    m_tags.txtUDF1 = field("txtUDF1");
    m_tags.txtUDF2 = field("txtUDF2");
    m_tags.lblProductDesc = named(new QLabel(frame), "lblProductDesc");
    m_tags.cmdMachine = select("cmdMachine");
    m_tags.cmdProduct = select("cmdProduct");
    m_tags.cmdUDF1 = select("cmdUDF1");
    m_tags.cmdUDF2 = select("cmdUDF2");

    // One column per tag; the device has no Select button, so its null button pointer skips the
    // button and connection and its selection kind is never read.
    struct Column {
        const char* header;
        QLineEdit* field;
        QPushButton* select;
        SelectionKind selectKind;
    };
    const Column columns[] = {
        {"Device", m_tags.txtDevice, nullptr, {}},
        {"Machine", m_tags.txtMachine, m_tags.cmdMachine, SelectionKind::Machine},
        {"Product", m_tags.txtProduct, m_tags.cmdProduct, SelectionKind::Product},
        {"UDF1", m_tags.txtUDF1, m_tags.cmdUDF1, SelectionKind::UDF1},
        {"UDF2", m_tags.txtUDF2, m_tags.cmdUDF2, SelectionKind::UDF2},
    };
    // Each tag takes two grid columns: field at col, Select at col + 1, header across both.
    // Product lands at 4 and 5, so the description on row 2, columns 4 to 5, sits under it.
    int col = 0;
    for (const Column& column : columns) {
        grid->addWidget(headerLabel(QString::fromLatin1(column.header), frame), 0, col, 1, 2);
        grid->addWidget(column.field, 1, col);
        // Only field columns stretch; button columns keep their natural width.
        grid->setColumnStretch(col, 1);
        if (column.select) {
            grid->addWidget(column.select, 1, col + 1);
            connect(column.select, &QPushButton::clicked, this,
                    [this, kind = column.selectKind] { m_steps.ShowSelectionDialog(kind); });
        }
        col += 2;
    }
    grid->addWidget(m_tags.lblProductDesc, 2, 4, 1, 2);
    return frame;
}

QWidget* MainWindow::buildEventsFrame() {
    auto* frame = named(new QGroupBox(QStringLiteral("Status/Events"), this), "fraEvents");
    auto* layout = new QVBoxLayout(frame);
    auto* buttons = new QHBoxLayout;
    // Both buttons are shown or hidden later by applySettings, from the debug and file-loading
    // settings.
    m_debug = named(new QPushButton(QStringLiteral("Show Debug Window"), frame), "cmdDebug");
    m_loader = named(new QPushButton(QStringLiteral("Show Data File Loader"), frame), "cmdMonitor");
    buttons->addStretch(1);
    buttons->addWidget(m_loader);
    buttons->addWidget(m_debug);
    connect(m_debug, &QPushButton::clicked, this, [this] { m_steps.ShowDebugWindow(); });
    connect(m_loader, &QPushButton::clicked, this, [this] { m_steps.ShowDataFileLoader(); });

    m_eventBox = named(new EventBoxView(frame), "txtEvent");
    m_eventBox->setFont(scaledFont(font(), 1.1, false));
    // Three lines at least, so that the whole window fits a 1366×768 screen beside its taskbar;
    // the box takes a share of any height the window has beyond that.
    m_eventBox->setMinimumHeight(m_eventBox->fontMetrics().lineSpacing() * 3 + 12);
    layout->addLayout(buttons);
    layout->addWidget(m_eventBox);
    return frame;
}

QWidget* MainWindow::buildHistoryFrame() {
    auto* frame =
        named(new QGroupBox(QStringLiteral("Sample History (Last 50)"), this), "fraHistory");
    auto* layout = new QVBoxLayout(frame);
    auto* refresh = named(new QPushButton(QStringLiteral("REFRESH"), frame), "cmdRefresh");
    connect(refresh, &QPushButton::clicked, this, [this] { m_steps.UpdateHistory(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(refresh);
    m_history = named(new QTableView(frame), "DataTable1");
    m_history->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_history->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_history->setAlternatingRowColors(true);
    m_history->verticalHeader()->hide();
    // Rows are the font height plus 8 pixels, leaving room for the cell padding set below.
    m_history->verticalHeader()->setDefaultSectionSize(m_history->fontMetrics().height() + 8);
    // At least three rows under the header, whatever the window's size (more at its default).
    m_history->setMinimumHeight(m_history->verticalHeader()->defaultSectionSize() * 3 +
                                m_history->horizontalHeader()->sizeHint().height() + 4);
    // Whole date-times and codes in every column; the last one takes the width left over.
    m_history->setStyleSheet(QStringLiteral("QTableView::item { padding: 0 6px; } "
                                            "QHeaderView::section { padding: 2px 6px; }"));
    // Columns fit their contents, so they widen as longer values arrive.
    m_history->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_history->horizontalHeader()->setStretchLastSection(true);
    layout->addLayout(buttons);
    layout->addWidget(m_history);
    return frame;
}

void MainWindow::buildStartupPanel() {
    m_startupPanel = named(
        new ClickableLabel(QStringLiteral("Startup in Progress .... Please Wait"), centralWidget()),
        "pnlStartup");
    m_startupPanel->setAlignment(Qt::AlignCenter);
    m_startupPanel->setFont(scaledFont(font(), 2.2, true));
    // Without a filled background the panel would be transparent and the frames beneath would show
    // through.
    m_startupPanel->setAutoFillBackground(true);
    paintLabel(m_startupPanel, PanelText, PanelBackground);
    // A double-click on the panel arms the configuration gesture in the start-up sequence.
    connect(m_startupPanel, &ClickableLabel::doubleClicked, &m_startup,
            &StartupSequence::armConfigGesture);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Shown, the layouts know the platform's fonts and frames: measured again, so that no control
    // is squeezed below its own minimum when the window is made as small as it allows.
    setMinimumSize(minimumSizeHint());
}

// The event is always passed on, so the filter only watches and never swallows resizes or moves.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == centralWidget() || watched == m_connectionFrame) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeOverlays();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::placeOverlays() {
    // The start-up panel covers the window but leaves the connection status free: the
    // "Source db" label takes part in the start-up gesture.
    const QRect area = centralWidget()->rect();
    m_startupPanel->setGeometry(area);
    // The panel fills the central widget from its origin, so the connection frame's geometry, in
    // the central widget's coordinates, is also in the panel's own; clicks in the masked hole
    // reach the source state label beneath.
    m_startupPanel->setMask(QRegion(area).subtracted(QRegion(m_connectionFrame->geometry())));
    m_startupPanel->raise();

    // Centred on the area: with a 1000 × 600 area and a 300 × 200 keypad, center() is (499, 299),
    // so the keypad's corner falls at (349, 199).
    const QSize size = m_codePanel->sizeHint();
    m_codePanel->setGeometry(
        QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
    // Raised after the start-up panel, so the keypad stays above it.
    m_codePanel->raise();
}

void MainWindow::showCollectionState(bool on) {
    m_collect->setChecked(on);
    m_collect->setText(on ? QStringLiteral("Stop Collection") : QStringLiteral("Start Collection"));
    // The caption comes from the controller, not from on, so its wording stays the controller's.
    m_status->setText(m_collection.statusCaption());
    if (on)
        paintLabel(m_status, RunningText, Qt::black);
    else
        paintLabel(m_status, Qt::black, palette().color(QPalette::Button));
}

void MainWindow::applySettings() {
    m_debug->setVisible(m_settings.misc.DebugWindow);
    m_loader->setVisible(m_settings.fileLoading.Enabled);
}

void MainWindow::showDataTags() {
    const BatchTagFieldRules& rules = m_dataTags.rules();
    // The device code comes from the settings alone: never changeable in the window.
    showTagField(m_tags.txtDevice, {m_dataTags.currentDevice(), false});
    showTagField(m_tags.txtMachine, rules.Machine);
    showTagField(m_tags.txtProduct, rules.Product);
    showTagField(m_tags.txtUDF1, rules.UDF1);
    showTagField(m_tags.txtUDF2, rules.UDF2);
    m_tags.lblProductDesc->setText(m_dataTags.productDescription());
    // The description is always refreshed but shown only when the tag rules allow it.
    m_tags.lblProductDesc->setVisible(rules.ProductDescriptionVisible);
    showSelectButton(m_tags.cmdMachine, rules.MachineSelect);
    showSelectButton(m_tags.cmdProduct, rules.ProductSelect);
    showSelectButton(m_tags.cmdUDF1, rules.UDF1Select);
    showSelectButton(m_tags.cmdUDF2, rules.UDF2Select);
}

void MainWindow::showCodePanel() {
    m_codePanel->showState();
    // Placed only while visible, keeping the keypad centred at its present size hint.
    if (m_setup.panelVisible())
        placeOverlays();
}

void MainWindow::showSourceState(const QString& text, const QColor& background) {
    m_sourceStat->setText(text);
    // Text stays black; only the background carries the state.
    paintLabel(m_sourceStat, Qt::black, background);
}

void MainWindow::showTargetState(const QString& text, const QColor& background) {
    m_targetStat->setText(text);
    paintLabel(m_targetStat, Qt::black, background);
}

void MainWindow::setLastDetectedSample(const QString& text) {
    m_lastSample->setText(text);
}

bool MainWindow::closeFor(CloseSource source) {
    // The source is set only while close() runs, since closeEvent runs inside that call;
    // afterwards the previous value returns, so a later plain close() does not inherit it.
    const QScopedValueRollback closing(m_closeSource, source);
    return close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The start-up sequence's answer accepts or ignores the close; when ignored, the window stays
    // open and closeFor returns false.
    event->setAccepted(m_startup.requestClose(m_closeSource));
}

} // namespace tqc
