#include "ui/OptionsDialog.h"

#include "db/ConnectionParameters.h"
#include "db/Connections.h"
#include "options/ReservedFlagsReset.h"
#include "platform/UserPrompt.h"
#include "settings/SettingKeys.h"
#include "settings/SettingValue.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLoader.h"
#include "ui/AssignmentDialog.h"
#include "ui/ScreenFit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace tqc {

namespace {

const char* const Cn = SectionConnections;
const char* const Dm = SectionDataMapping;
const char* const Dc = SectionDataCollection;
const char* const Ms = SectionMiscSettings;

const QString SqliteFilter =
    QStringLiteral("SQLite Files (*.db *.sqlite *.sqlite3);;All Files (*)");
const QString CertificateFilter = QStringLiteral("Certificates (*.crt *.pem *.cer);;All Files (*)");

template <typename W> W* named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

QPushButton* pickButton(const QString& name) {
    auto* button = named(new QPushButton(QStringLiteral("...")), name);
    button->setFixedWidth(28);
    return button;
}

QLineEdit* secretBox(const QString& name) {
    auto* box = named(new QLineEdit, name);
    box->setEchoMode(QLineEdit::Password);
    return box;
}

QSpinBox* numberBox(const QString& name) {
    auto* box = named(new QSpinBox, name);
    box->setRange(0, 32767);
    box->setMinimumWidth(70);
    return box;
}

// A row of widgets with a stretch after them.
QWidget* row(std::initializer_list<QWidget*> widgets) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    layout->addStretch();
    return line;
}

QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

void showAll(const QList<QWidget*>& widgets, bool visible) {
    for (QWidget* widget : widgets)
        widget->setVisible(visible);
}

// A box locked by "Lock editing": read-only on the lock colour; unlocked: the window colour.
void lockBox(QLineEdit* box, bool locked) {
    box->setReadOnly(locked);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, locked ? OptionsDialog::lockedColour()
                                            : QApplication::palette().color(QPalette::Base));
    box->setPalette(palette);
}

} // namespace

OptionsDialog::OptionsDialog(OptionsForm& form, Connections& connections, UserPrompt& prompt,
                             bool configMode, OptionsDialogSeams seams, QWidget* parent)
    : QDialog(parent)
    , m_form(form)
    , m_connections(connections)
    , m_prompt(prompt)
    , m_configMode(configMode)
    , m_seams(std::move(seams)) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(OptionsTexts::Title);

    auto* left = new QVBoxLayout;
    left->addWidget(BuildConnections());
    left->addWidget(BuildServerLogin());
    left->addWidget(BuildFileLoading());
    left->addWidget(BuildCollection());
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(BuildDataTags());
    right->addWidget(BuildMisc());
    right->addStretch();

    auto* apply = named(new QPushButton(QStringLiteral("&Apply")), QStringLiteral("cmdApply"));
    auto* cancel = named(new QPushButton(QStringLiteral("&Cancel")), QStringLiteral("cmdCancel"));
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, &OptionsDialog::Apply);
    connect(cancel, &QPushButton::clicked, this, &OptionsDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(cancel);

    auto* frames = named(new QWidget, QStringLiteral("pnlFrames"));
    auto* columns = new QHBoxLayout(frames);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->addLayout(left, 0);
    columns->addLayout(right, 1);
    m_frames = named(new QScrollArea, QStringLiteral("scrFrames"));
    m_frames->setFrameShape(QFrame::NoFrame);
    m_frames->setWidgetResizable(true);
    m_frames->setWidget(frames);
    m_buttonRow = buttons;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_frames, 1);
    layout->addLayout(buttons);
    setMinimumSize(MinimumSize);

    connect(&m_connections, &Connections::serverTypeChanged, m_serverType,
            [this](const QString& text) {
                m_serverType->setText(text);
                m_serverType->setVisible(!text.isEmpty());
            });

    // Opening: every key straight from the file, the descriptions, then the rules.
    m_form.Load();
    ShowValues();
    if (std::any_of(m_rows.cbegin(), m_rows.cend(),
                    [](const MappingRowWidgets& widgets) {
                        return !widgets.item->text().isEmpty() && widgets.desc->text().isEmpty();
                    }) &&
        OpenConfigConnection()) {
        for (const MappingRowWidgets& widgets : m_rows)
            if (!widgets.item->text().isEmpty() && widgets.desc->text().isEmpty())
                widgets.desc->setText(
                    GetInspItemDesc(m_connections.ConfigConnection(), widgets.item->text()));
        m_connections.CloseConfigConnection();
    }
    m_monitor->setEnabled(m_form.LoaderMonitorEnabled());
    ApplyRules();
    if (const QScreen* screen = this->screen())
        resize(DefaultSizeOn(screen->availableSize()));
}

QSize OptionsDialog::FullSize() const {
    const QMargins margins = layout()->contentsMargins();
    const QSize frames = m_frames->widget()->sizeHint();
    return {frames.width() + margins.left() + margins.right(),
            frames.height() + layout()->spacing() + m_buttonRow->sizeHint().height() +
                margins.top() + margins.bottom()};
}

QSize OptionsDialog::DefaultSizeOn(const QSize& availableScreen) const {
    return fittedDialogSize(FullSize(), availableScreen, MinimumSize,
                            style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

// ---- building ------------------------------------------------------------------------------

template <typename W> W* OptionsDialog::bound(W* control, const char* section, const QString& key) {
    const SettingKey* settingKey = findSettingKey(QLatin1String(section), key);
    Q_ASSERT(settingKey);
    m_bindings.append({settingKey, control});
    return control;
}

QButtonGroup* OptionsDialog::boundOptions(const char* section, const char* key,
                                          std::initializer_list<QWidget*> buttons) {
    auto* group = new QButtonGroup(this);
    group->setObjectName(QLatin1String(key));
    int index = 0;
    for (QWidget* button : buttons)
        group->addButton(static_cast<QRadioButton*>(button), index++);
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            ApplyRules();
    });
    return bound(group, section, QLatin1String(key));
}

QWidget* OptionsDialog::BuildConnections() {
    auto* frame =
        named(new QGroupBox(QStringLiteral("Data Connections")), QStringLiteral("fraConnections"));
    auto* grid = new QGridLayout(frame);
    int line = 0;

    // Stavemark QC (the target).
    grid->addWidget(heading(QStringLiteral("Stavemark QC Database")), line++, 0, 1, 3);
    auto* optFile = named(new QRadioButton(QStringLiteral("Local file (SQLite)")),
                          QStringLiteral("optTargetFile"));
    auto* optServer = named(new QRadioButton(QStringLiteral("Database server")),
                            QStringLiteral("optTargetServer"));
    m_targetOption = boundOptions(Cn, "dbConnOption", {optFile, optServer});
    auto* kind = bound(named(new QComboBox, QStringLiteral("cboServerKind")), Cn,
                       QStringLiteral("dbServerKind"));
    grid->addWidget(row({optFile, optServer, kind}), line++, 0, 1, 3);
    m_advFile =
        bound(named(new QLineEdit, QStringLiteral("txtAdvFile")), Cn, QStringLiteral("dbAdvFile"));
    auto* fileLabel = new QLabel(QStringLiteral("File"));
    auto* pickAdv = pickButton(QStringLiteral("cmdAdvFile"));
    grid->addWidget(fileLabel, line, 0);
    grid->addWidget(m_advFile, line, 1);
    grid->addWidget(pickAdv, line++, 2);
    m_targetFileRow = {fileLabel, m_advFile, pickAdv};
    auto* serverLabel = new QLabel(QStringLiteral("Server"));
    auto* databaseLabel = new QLabel(QStringLiteral("Database"));
    m_server =
        bound(named(new QLineEdit, QStringLiteral("txtServer")), Cn, QStringLiteral("dbServer"));
    m_database = bound(named(new QLineEdit, QStringLiteral("txtDatabase")), Cn,
                       QStringLiteral("dbDatabase"));
    grid->addWidget(serverLabel, line, 0);
    grid->addWidget(m_server, line++, 1, 1, 2);
    grid->addWidget(databaseLabel, line, 0);
    grid->addWidget(m_database, line++, 1, 1, 2);
    m_targetServerRows = {kind, serverLabel, m_server, databaseLabel, m_database};
    auto* testTarget =
        named(new QPushButton(QStringLiteral("Test Connection")), QStringLiteral("cmdTestTarget"));
    m_serverType = named(new QLabel, QStringLiteral("lblServerType"));
    m_serverType->setWordWrap(true); // a long status wraps rather than widening the dialog
    m_serverType->hide();
    grid->addWidget(row({testTarget, m_serverType}), line++, 0, 1, 3);

    // The instrument's database (the source).
    grid->addWidget(heading(QStringLiteral("Local Source Database")), line++, 0, 1, 3);
    auto* optSourceFile = named(new QRadioButton(QStringLiteral("Local file (SQLite)")),
                                QStringLiteral("optSourceFile"));
    auto* optSourceServer = named(new QRadioButton(QStringLiteral("Database server")),
                                  QStringLiteral("optSourceServer"));
    m_sourceOption = boundOptions(Cn, "dbSourceConnOption", {optSourceFile, optSourceServer});
    auto* sourceKind = bound(named(new QComboBox, QStringLiteral("cboSourceServerKind")), Cn,
                             QStringLiteral("dbSourceServerKind"));
    grid->addWidget(row({optSourceFile, optSourceServer, sourceKind}), line++, 0, 1, 3);
    for (QComboBox* box : {kind, sourceKind}) {
        box->addItem(QStringLiteral("SQL Server (ODBC)"), QStringLiteral("SQLSERVER"));
        box->addItem(QStringLiteral("PostgreSQL"), QStringLiteral("POSTGRESQL"));
    }
    m_sourceFile = bound(named(new QLineEdit, QStringLiteral("txtSourceFile")), Cn,
                         QStringLiteral("dbSourceFile"));
    auto* sourceFileLabel = new QLabel(QStringLiteral("File"));
    auto* pickSource = pickButton(QStringLiteral("cmdSourceFile"));
    grid->addWidget(sourceFileLabel, line, 0);
    grid->addWidget(m_sourceFile, line, 1);
    grid->addWidget(pickSource, line++, 2);
    m_sourceFileRow = {sourceFileLabel, m_sourceFile, pickSource};
    auto* sourceServerLabel = new QLabel(QStringLiteral("Server"));
    auto* sourceDatabaseLabel = new QLabel(QStringLiteral("Database"));
    m_sourceServer = bound(named(new QLineEdit, QStringLiteral("txtSourceServer")), Cn,
                           QStringLiteral("dbSourceServer"));
    m_sourceDatabase = bound(named(new QLineEdit, QStringLiteral("txtSourceDatabase")), Cn,
                             QStringLiteral("dbSourceDatabase"));
    grid->addWidget(sourceServerLabel, line, 0);
    grid->addWidget(m_sourceServer, line++, 1, 1, 2);
    grid->addWidget(sourceDatabaseLabel, line, 0);
    grid->addWidget(m_sourceDatabase, line++, 1, 1, 2);
    m_sourceServerRows = {sourceKind, sourceServerLabel, m_sourceServer, sourceDatabaseLabel,
                          m_sourceDatabase};
    auto* testSource =
        named(new QPushButton(QStringLiteral("Test Connection")), QStringLiteral("cmdTestSource"));
    m_sourceEditor = named(new QPushButton(QStringLiteral("Source DB Viewer/Editor")),
                           QStringLiteral("cmdSourceEditor"));
    grid->addWidget(row({testSource, m_sourceEditor}), line++, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    m_advFile->setMinimumWidth(240);

    connect(pickAdv, &QPushButton::clicked, this, [this] {
        PickFile(m_advFile, QStringLiteral("Stavemark QC Database File"), SqliteFilter);
    });
    connect(pickSource, &QPushButton::clicked, this, [this] {
        PickFile(m_sourceFile, QStringLiteral("Source Database File"), SqliteFilter);
    });
    connect(testTarget, &QPushButton::clicked, this, &OptionsDialog::TestTarget);
    connect(testSource, &QPushButton::clicked, this, &OptionsDialog::TestSource);
    connect(m_sourceEditor, &QPushButton::clicked, this, [this] {
        if (m_seams.ShowSourceEditor)
            m_seams.ShowSourceEditor();
    });
    return frame;
}

QWidget* OptionsDialog::BuildServerLogin() {
    auto* frame = named(new QGroupBox(QStringLiteral("Database Server Login")),
                        QStringLiteral("fraServerLogin"));
    auto* grid = new QGridLayout(frame);
    grid->addWidget(new QLabel(QStringLiteral("ODBC driver (SQL Server)")), 0, 0);
    grid->addWidget(bound(named(new QLineEdit, QStringLiteral("txtOdbcDriver")), Cn,
                          QStringLiteral("dbOdbcDriver")),
                    0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Login time-out")), 1, 0);
    auto* timeout =
        bound(numberBox(QStringLiteral("txtLoginTimeout")), Cn, QStringLiteral("dbLoginTimeout"));
    grid->addWidget(row({timeout, new QLabel(QStringLiteral("seconds"))}), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Stavemark QC login")), 2, 0);
    grid->addWidget(bound(named(new QLineEdit, QStringLiteral("txtTargetUserID")), Cn,
                          QStringLiteral("dbTargetUserID")),
                    2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Stavemark QC password")), 3, 0);
    grid->addWidget(bound(secretBox(QStringLiteral("txtTargetPassword")), Cn,
                          QStringLiteral("dbTargetPassword")),
                    3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Encryption")), 4, 0);
    auto* encrypt =
        bound(named(new QComboBox, QStringLiteral("cboEncrypt")), Cn, QStringLiteral("dbEncrypt"));
    encrypt->addItem(QStringLiteral("As the driver chooses"), QStringLiteral("0"));
    encrypt->addItem(QStringLiteral("Required"), QStringLiteral("1"));
    encrypt->addItem(QStringLiteral("Required, certificate verified"), QStringLiteral("2"));
    grid->addWidget(encrypt, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("CA certificate file")), 5, 0);
    auto* caFile =
        bound(named(new QLineEdit, QStringLiteral("txtCaFile")), Cn, QStringLiteral("dbCaFile"));
    caFile->setPlaceholderText(QStringLiteral("the system's certificates"));
    auto* pickCa = pickButton(QStringLiteral("cmdCaFile"));
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(caFile);
    caRow->addWidget(pickCa);
    grid->addLayout(caRow, 5, 1);
    connect(pickCa, &QPushButton::clicked, this, [this, caFile] {
        PickFile(caFile, QStringLiteral("CA Certificate File"), CertificateFilter);
    });
    grid->setColumnStretch(1, 1);
    return frame;
}

QWidget* OptionsDialog::BuildFileLoading() {
    auto* frame =
        named(new QGroupBox(QStringLiteral("Data File Loading")), QStringLiteral("fraFileLoading"));
    auto* layout = new QHBoxLayout(frame);
    m_monitor = named(new QPushButton(QStringLiteral("Monitor")), QStringLiteral("cmdFileMonitor"));
    auto* settings =
        named(new QPushButton(QStringLiteral("Settings")), QStringLiteral("cmdLoaderSettings"));
    layout->addWidget(m_monitor);
    layout->addWidget(settings);
    layout->addStretch();
    connect(m_monitor, &QPushButton::clicked, this, [this] {
        if (m_seams.ShowDataFileLoader)
            m_seams.ShowDataFileLoader();
    });
    connect(settings, &QPushButton::clicked, this, &OptionsDialog::ShowFileLoadingSettings);
    return frame;
}

QWidget* OptionsDialog::BuildCollection() {
    auto* frame = named(new QGroupBox(QStringLiteral("Data Collection/Processing")),
                        QStringLiteral("fraCollection"));
    auto* layout = new QVBoxLayout(frame);
    m_pollEnable = bound(
        named(new QCheckBox(QStringLiteral("Use automated polling rate to scan for new samples.")),
              QStringLiteral("chkPollEnable")),
        Dc, QStringLiteral("PollEnable"));
    m_pollRate = bound(numberBox(QStringLiteral("txtPollRate")), Dc, QStringLiteral("PollRate"));
    layout->addWidget(m_pollEnable);
    layout->addWidget(row({m_pollRate, new QLabel(QStringLiteral("seconds"))}));
    auto* scanSamples =
        bound(numberBox(QStringLiteral("txtScanSamples")), Dc, QStringLiteral("ScanSamples"));
    layout->addWidget(
        row({scanSamples, new QLabel(QStringLiteral("# most recent records to scan."))}));
    m_ageEnable = bound(
        named(new QCheckBox(QStringLiteral("Use age restriction for processing new samples.")),
              QStringLiteral("chkAgeEnable")),
        Dc, QStringLiteral("AgeEnable"));
    m_maxAge = bound(numberBox(QStringLiteral("txtMaxAge")), Dc, QStringLiteral("MaxAge"));
    layout->addWidget(m_ageEnable);
    layout->addWidget(row({m_maxAge, new QLabel(QStringLiteral("minutes")),
                           new QLabel(QStringLiteral("(Duplicates will not be processed)"))}));
    auto* reset = named(new QPushButton(QStringLiteral("Reset Reserved Flags (Sodim DB only)")),
                        QStringLiteral("cmdResetReserved"));
    layout->addWidget(row({reset}));
    for (QCheckBox* box : {m_pollEnable, m_ageEnable})
        connect(box, &QCheckBox::toggled, this, &OptionsDialog::ApplyRules);
    connect(reset, &QPushButton::clicked, this, &OptionsDialog::ResetReservedFlags);
    return frame;
}

QGroupBox* OptionsDialog::BuildTagGroup(const QString& title, const char* optionKey,
                                        const char* fieldKey, const QString& secondOption,
                                        QLineEdit*& field) {
    auto* group = named(new QGroupBox(title), QStringLiteral("fra") + title);
    auto* grid = new QGridLayout(group);
    auto* useField = named(new QRadioButton(QStringLiteral("Use Source Field")),
                           QStringLiteral("opt") + title + QStringLiteral("Field"));
    auto* other = named(new QRadioButton(secondOption),
                        QStringLiteral("opt") + title + QStringLiteral("Default"));
    QButtonGroup* options = boundOptions(Dm, optionKey, {useField, other});
    if (title == QLatin1String("Machine"))
        m_machineOption = options;
    else if (title == QLatin1String("Product"))
        m_productOption = options;
    else if (title == QLatin1String("UDF1"))
        m_udf1Option = options;
    else
        m_udf2Option = options;
    field = bound(named(new QLineEdit, QStringLiteral("txt") + QLatin1String(fieldKey)), Dm,
                  QLatin1String(fieldKey));
    field->setMinimumWidth(80);
    field->setMaximumWidth(140);
    // The field box stands under its option, indented, so four groups fit side by side.
    grid->addWidget(useField, 0, 0, 1, 2);
    grid->setColumnMinimumWidth(0, 16);
    grid->addWidget(field, 1, 1);
    grid->addWidget(other, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    return group;
}

QWidget* OptionsDialog::BuildDataTags() {
    auto* frame = named(new QGroupBox(QStringLiteral(
                            "Data Tag Configuration/Measurement Mappings/Validation Parameters")),
                        QStringLiteral("fraDataTags"));
    auto* layout = new QVBoxLayout(frame);

    m_sourceType = bound(named(new QLineEdit, QStringLiteral("txtSourceType")), Dm,
                         QStringLiteral("dbSourceType"));
    m_deviceCode = bound(named(new QLineEdit, QStringLiteral("txtDeviceCode")), Dm,
                         QStringLiteral("DeviceCode"));
    for (QLineEdit* box : {m_sourceType, m_deviceCode})
        box->setMaximumWidth(160);
    auto* pickType = pickButton(QStringLiteral("cmdSourceType"));
    auto* pickDevice = pickButton(QStringLiteral("cmdDeviceCode"));
    layout->addWidget(row({new QLabel(QStringLiteral("Source Type")), m_sourceType, pickType,
                           new QLabel(QStringLiteral("Device Code")), m_deviceCode, pickDevice}));
    connect(pickType, &QPushButton::clicked, this, &OptionsDialog::AssignSourceType);
    connect(pickDevice, &QPushButton::clicked, this, &OptionsDialog::AssignDevice);

    auto* groups = new QGridLayout;
    QGroupBox* machine = BuildTagGroup(QStringLiteral("Machine"), "MachineOption", "MachineField",
                                       QStringLiteral("Use Selection Mode"), m_machineField);
    m_machineLock =
        bound(named(new QCheckBox(QStringLiteral("Lock")), QStringLiteral("chkMachineLock")), Dm,
              QStringLiteral("MachineLock"));
    static_cast<QGridLayout*>(machine->layout())->addWidget(m_machineLock, 3, 0, 1, 2);
    groups->addWidget(machine, 0, 0);
    groups->addWidget(BuildTagGroup(QStringLiteral("Product"), "ProductOption", "ProductField",
                                    QStringLiteral("Use System Default"), m_productField),
                      0, 1);
    groups->addWidget(BuildTagGroup(QStringLiteral("UDF1"), "UDF1Option", "UDF1Field",
                                    QStringLiteral("Use System Default"), m_udf1Field),
                      0, 2);
    groups->addWidget(BuildTagGroup(QStringLiteral("UDF2"), "UDF2Option", "UDF2Field",
                                    QStringLiteral("Use System Default"), m_udf2Field),
                      0, 3);
    layout->addLayout(groups);
    layout->addWidget(BuildMappings());

    auto* off =
        named(new QRadioButton(QStringLiteral("OFF (Ignore)")), QStringLiteral("optValidationOff"));
    auto* del = named(new QRadioButton(QStringLiteral("ON (Delete)")),
                      QStringLiteral("optValidationDelete"));
    auto* exclude = named(new QRadioButton(QStringLiteral("ON (Exclude)")),
                          QStringLiteral("optValidationExclude"));
    boundOptions(Dm, "ValidationMode", {off, del, exclude});
    layout->addWidget(row({new QLabel(QStringLiteral("Validation Mode >")), off, del, exclude}));

    m_lockEditing =
        named(new QCheckBox(QStringLiteral("Lock editing")), QStringLiteral("chkLockEditing"));
    auto* hint = new QLabel(QStringLiteral("Use (...) buttons to make assignments"));
    hint->setEnabled(false);
    layout->addWidget(row({m_lockEditing, hint}));
    connect(m_lockEditing, &QCheckBox::toggled, this, &OptionsDialog::SetLocked);

    auto* switchBox =
        bound(named(new QCheckBox(QStringLiteral("Allow machine setup (sample settings)")),
                    QStringLiteral("chkDefaultsSwitch")),
              Dm, QStringLiteral("DefaultsSwitch"));
    m_defaultsOverride =
        bound(named(new QCheckBox(QStringLiteral("Allow over-rides (sample settings)")),
                    QStringLiteral("chkDefaultsOverride")),
              Dm, QStringLiteral("DefaultsOverride"));
    layout->addWidget(row({switchBox, m_defaultsOverride}));
    return frame;
}

QWidget* OptionsDialog::BuildMappings() {
    auto* frame = named(
        new QGroupBox(QStringLiteral("Measurement Mappings (Source to Stavemark QC Database)  /  "
                                     "Validation Parameters (Batch Statistics)")),
        QStringLiteral("fraMappings"));
    auto* grid = new QGridLayout(frame);
    grid->setHorizontalSpacing(4);
    const QStringList headings{QString(),
                               QStringLiteral("Source Field"),
                               QString(),
                               QStringLiteral("Item"),
                               QString(),
                               QStringLiteral("Description"),
                               QStringLiteral("Convert")};
    for (int column = 0; column < headings.size(); ++column)
        grid->addWidget(new QLabel(headings.at(column)), 0, column);
    const QStringList limitWords{"MinL", "MinH", "MaxL", "MaxH", "AvgL", "AvgH"};
    const QStringList limitCaptions{"Min (L)", "Min (H)", "Max (L)",
                                    "Max (H)", "Avg (L)", "Avg (H)"};
    const int firstLimitColumn = int(headings.size()) + 1;
    grid->setColumnMinimumWidth(firstLimitColumn - 1, 10);
    for (int limit = 0; limit < limitCaptions.size(); ++limit)
        grid->addWidget(new QLabel(limitCaptions.at(limit)), 0, firstLimitColumn + limit);

    for (int index = 0; index < MappingRowCount; ++index) {
        const QString n = QString::number(index + 1);
        // Narrow boxes keep the dialog within a 1366-pixel screen; the description takes any
        // room to spare.
        const auto box = [&](const QString& word, int width, int widest) {
            auto* line =
                bound(named(new QLineEdit, QStringLiteral("txt") + n + word), Dm, n + word);
            line->setMinimumWidth(width);
            line->setMaximumWidth(widest);
            return line;
        };
        MappingRowWidgets& widgets = m_rows[std::size_t(index)];
        widgets.active =
            bound(named(new QCheckBox(n), QStringLiteral("chk") + n + QStringLiteral("Active")), Dm,
                  n + QStringLiteral("Active"));
        widgets.field = box(QStringLiteral("Field"), 100, 120);
        widgets.pickField = pickButton(QStringLiteral("cmd") + n + QStringLiteral("Field"));
        widgets.item = box(QStringLiteral("Item"), 50, 60);
        widgets.pickItem = pickButton(QStringLiteral("cmd") + n + QStringLiteral("Item"));
        widgets.desc = box(QStringLiteral("Desc"), 130, QWIDGETSIZE_MAX);
        widgets.conv = box(QStringLiteral("Conv"), 45, 50);
        const int line = index + 1;
        grid->addWidget(widgets.active, line, 0);
        grid->addWidget(widgets.field, line, 1);
        grid->addWidget(widgets.pickField, line, 2);
        grid->addWidget(widgets.item, line, 3);
        grid->addWidget(widgets.pickItem, line, 4);
        grid->addWidget(widgets.desc, line, 5);
        grid->addWidget(widgets.conv, line, 6);
        for (int limit = 0; limit < limitWords.size(); ++limit)
            grid->addWidget(box(limitWords.at(limit), 54, 54), line, firstLimitColumn + limit);
        QLineEdit* item = widgets.item;
        connect(item, &QLineEdit::textChanged, this, [this, item] { ItemCodeEdited(item); });
        connect(widgets.pickField, &QPushButton::clicked, this,
                [this, index] { AssignSourceField(index); });
        connect(widgets.pickItem, &QPushButton::clicked, this,
                [this, index] { AssignItem(index); });
    }
    grid->setColumnStretch(5, 1);
    return frame;
}

QWidget* OptionsDialog::BuildMisc() {
    auto* frame =
        named(new QGroupBox(QStringLiteral("Miscellaneous Options")), QStringLiteral("fraMisc"));
    auto* grid = new QGridLayout(frame);
    const auto check = [this](const char* caption, const char* name, const char* section,
                              const char* key) {
        return bound(named(new QCheckBox(QLatin1String(caption)), QLatin1String(name)), section,
                     QLatin1String(key));
    };
    auto* delay = bound(numberBox(QStringLiteral("txtDelayPoll")), Ms, QStringLiteral("DelayPoll"));
    grid->addWidget(row({new QLabel(QStringLiteral("Delay data collection startup for")), delay,
                         new QLabel(QStringLiteral("seconds"))}),
                    0, 0);
    grid->addWidget(check("Auto-minimize application after delayed startup", "chkAutoMinimize", Ms,
                          "AutoMinimize"),
                    1, 0);
    auto* passCode =
        bound(secretBox(QStringLiteral("txtPassCode")), Ms, QStringLiteral("PassCode"));
    passCode->setValidator(new QIntValidator(-32768, 32767, passCode));
    passCode->setMaximumWidth(90);
    grid->addWidget(row({check("Require passcode to close application", "chkRequirePasscode", Ms,
                               "RequirePasscode"),
                         passCode}),
                    2, 0);
    grid->addWidget(check("Use client-side cursors for read-only recordsets", "chkClientCursor", Cn,
                          "dbClientCursor"),
                    3, 0);
    grid->addWidget(
        check("Enable performance monitoring and debugging", "chkDebugWindow", Ms, "DebugWindow"),
        0, 1);
    grid->addWidget(check("Keep local system date/time in sync with Stavemark", "chkSyncLocalDT",
                          Ms, "SyncLocalDT"),
                    1, 1);
    grid->addWidget(check("Allow multiple instances of Travenor QC", "chkAllowMI", Ms, "xAllowMI"),
                    2, 1);
    auto* codes = new QGridLayout;
    codes->addWidget(new QLabel(QStringLiteral("Configuration code")), 0, 0);
    codes->addWidget(
        bound(secretBox(QStringLiteral("txtConfigCode")), Ms, QStringLiteral("ConfigCode")), 0, 1);
    codes->addWidget(new QLabel(QStringLiteral("Setup code constant")), 1, 0);
    codes->addWidget(bound(secretBox(QStringLiteral("txtSetupCodeConstant")), Ms,
                           QStringLiteral("SetupCodeConstant")),
                     1, 1);
    codes->setColumnStretch(2, 1);
    grid->addLayout(codes, 3, 1, 2, 1);
    return frame;
}

// ---- values --------------------------------------------------------------------------------

void OptionsDialog::ShowValues() {
    m_showing = true;
    for (const Binding& binding : m_bindings) {
        const QString text = binding.key->storedText(m_form.values);
        std::visit(
            [&text](auto* control) {
                using W = std::remove_pointer_t<decltype(control)>;
                if constexpr (std::is_same_v<W, QLineEdit>) {
                    control->setText(text);
                } else if constexpr (std::is_same_v<W, QSpinBox>) {
                    control->setValue(text.toInt());
                } else if constexpr (std::is_same_v<W, QCheckBox>) {
                    bool checked = false;
                    (void)settingToBool(text, checked); // an empty row flag is clear
                    control->setChecked(checked);
                } else if constexpr (std::is_same_v<W, QButtonGroup>) {
                    // Any index without its own option selects the first.
                    QAbstractButton* button = control->button(text.toInt());
                    (button ? button : control->button(0))->setChecked(true);
                } else {
                    control->setCurrentIndex(qMax(0, control->findData(text)));
                }
            },
            binding.control);
    }
    m_showing = false;
}

void OptionsDialog::CollectValues() {
    for (const Binding& binding : m_bindings) {
        const QString text = std::visit(
            [](auto* control) -> QString {
                using W = std::remove_pointer_t<decltype(control)>;
                if constexpr (std::is_same_v<W, QLineEdit>)
                    return control->text();
                else if constexpr (std::is_same_v<W, QSpinBox>)
                    return QString::number(control->value());
                else if constexpr (std::is_same_v<W, QCheckBox>)
                    return QLatin1String(control->isChecked() ? "-1" : "0");
                else if constexpr (std::is_same_v<W, QButtonGroup>)
                    return QString::number(qMax(0, control->checkedId()));
                else
                    return control->currentData().toString();
            },
            binding.control);
        // A number box left empty keeps the value the file had.
        (void)binding.key->assign(text, m_form.values);
    }
}

void OptionsDialog::ApplyRules() {
    if (m_showing)
        return;
    CollectValues();
    const OptionsEnabling enabling = m_form.Enabling();
    m_pollRate->setEnabled(enabling.pollRate);
    m_maxAge->setEnabled(enabling.maxAge);
    m_machineField->setEnabled(enabling.machineField);
    m_machineLock->setEnabled(enabling.machineLockAndOverride);
    m_defaultsOverride->setEnabled(enabling.machineLockAndOverride);
    m_productField->setEnabled(enabling.productField);
    m_udf1Field->setEnabled(enabling.udf1Field);
    m_udf2Field->setEnabled(enabling.udf2Field);

    const bool targetServer = OptionsForm::ShowsServer(m_targetOption->checkedId());
    showAll(m_targetFileRow, !targetServer);
    showAll(m_targetServerRows, targetServer);
    const bool sourceServer = OptionsForm::ShowsServer(m_sourceOption->checkedId());
    showAll(m_sourceFileRow, !sourceServer);
    showAll(m_sourceServerRows, sourceServer);
    m_sourceEditor->setVisible(!sourceServer); // the editor works on the local file
}

void OptionsDialog::SetLocked(bool locked) {
    for (QLineEdit* box : {m_deviceCode, m_sourceType, m_machineField})
        lockBox(box, locked);
    for (const MappingRowWidgets& widgets : m_rows)
        for (QLineEdit* box : {widgets.field, widgets.item, widgets.desc})
            lockBox(box, locked);
}

void OptionsDialog::ItemCodeEdited(QLineEdit* box) {
    const QString accepted = OptionsForm::AcceptItemCode(box->text());
    if (accepted != box->text())
        box->setText(accepted);
}

// ---- buttons -------------------------------------------------------------------------------

void OptionsDialog::TestTarget() {
    CollectValues();
    const qint16 option = qint16(m_targetOption->checkedId());
    ConnectionParameters spec;
    if (!OptionsForm::ShowsServer(option)) {
        if (m_advFile->text().trimmed().isEmpty())
            return;
        spec = targetSpec(m_form.values, LocalFileOption, m_advFile->text(), {});
    } else {
        if (m_server->text().trimmed().isEmpty() || m_database->text().trimmed().isEmpty())
            return;
        spec =
            targetSpec(m_form.values, DatabaseServerOption, m_database->text(), m_server->text());
    }
    const bool passed = m_connections.TestTargetConnection(spec);
    m_prompt.inform(passed ? OptionsTexts::TestPassed : OptionsTexts::TestFailed,
                    OptionsTexts::MessageTitle);
}

void OptionsDialog::TestSource() {
    CollectValues();
    const std::optional<QString> probe = OptionsForm::SourceProbeQuery(m_sourceType->text());
    if (!probe) {
        m_prompt.inform(OptionsTexts::AssignSourceTypeFirst, OptionsTexts::MessageTitle);
        return;
    }
    if (OptionsForm::ShowsServer(qint16(m_sourceOption->checkedId()))) {
        if (m_sourceServer->text().trimmed().isEmpty() ||
            m_sourceDatabase->text().trimmed().isEmpty())
            return;
        const bool passed = m_connections.TestSourceConnection(
            sourceSpec(m_form.values, DatabaseServerOption, m_sourceDatabase->text(),
                       m_sourceServer->text()),
            *probe);
        m_prompt.inform(passed ? OptionsTexts::TestPassed : OptionsTexts::TestFailed,
                        OptionsTexts::MessageTitle);
        return;
    }
    // A local file that fails has told its own error already.
    if (m_connections.TestSourceConnection(
            sourceSpec(m_form.values, LocalFileOption, m_sourceFile->text(), {}), *probe))
        m_prompt.inform(OptionsTexts::TestPassed, OptionsTexts::MessageTitle);
}

void OptionsDialog::PickFile(QLineEdit* box, const QString& title, const QString& filter) {
    const QString chosen = QFileDialog::getOpenFileName(this, title, box->text(), filter);
    if (!chosen.isEmpty())
        box->setText(chosen);
}

bool OptionsDialog::OpenConfigConnection() {
    CollectValues();
    const ConnectionSettings& connection = m_form.values.connections;
    if (OptionsForm::ShowsServer(connection.dbConnOption))
        m_connections.OpenConfigConnection(targetSpec(m_form.values, DatabaseServerOption,
                                                      connection.dbDatabase, connection.dbServer));
    else
        m_connections.OpenConfigConnection(
            targetSpec(m_form.values, LocalFileOption, connection.dbAdvFile, {}));
    return m_connections.ConfigConnection().isOpen();
}

void OptionsDialog::AssignSourceType() {
    QList<PickRow> rows;
    for (const SourceTypeChoice& choice : sourceTypeChoices())
        rows.append({choice.code, choice.label});
    AssignmentDialog dialog(QStringLiteral("Source Type Assignment"),
                            {QStringLiteral("Code"), QStringLiteral("Source Type")}, rows, -1,
                            this);
    dialog.exec();
    const std::optional<PickRow> picked = dialog.picked();
    if (!picked)
        return;
    m_sourceType->setText(picked->code);
    for (const SourceTypeChoice& choice : sourceTypeChoices())
        if (choice.code == picked->code)
            m_machineField->setText(choice.machineColumn);
}

void OptionsDialog::AssignSourceField(int row) {
    const QString type = m_sourceType->text();
    QList<PickRow> rows;
    for (const QString& field : sourceFieldsOf(type))
        rows.append({field, {}});
    QLineEdit* box = m_rows[std::size_t(row)].field;
    AssignmentDialog dialog(QStringLiteral("Source Field Assignment"), {sourceFieldHeading(type)},
                            rows, rowOfCode(rows, box->text()), this);
    dialog.exec();
    if (const std::optional<PickRow> picked = dialog.picked())
        box->setText(picked->code);
}

void OptionsDialog::AssignDevice() {
    if (!OpenConfigConnection()) {
        m_prompt.inform(OptionsTexts::ConfigConnectionFailed,
                        OptionsTexts::ConfigConnectionFailedTitle);
        return;
    }
    const QList<PickRow> rows = deviceRows(m_connections.ConfigConnection());
    AssignmentDialog dialog(QStringLiteral("Device Code Assignment"),
                            {QStringLiteral("Device"), QStringLiteral("Description")}, rows,
                            rowOfCode(rows, m_deviceCode->text()), this);
    dialog.exec();
    if (const std::optional<PickRow> picked = dialog.picked())
        m_deviceCode->setText(picked->code);
    m_connections.CloseConfigConnection();
}

void OptionsDialog::AssignItem(int row) {
    if (!OpenConfigConnection()) {
        m_prompt.inform(OptionsTexts::ConfigConnectionFailed,
                        OptionsTexts::ConfigConnectionFailedTitle);
        return;
    }
    const MappingRowWidgets& widgets = m_rows[std::size_t(row)];
    const QList<PickRow> rows = inspectionItemRows(m_connections.ConfigConnection());
    // An empty item code matches the "No Assignment (Null)" row.
    AssignmentDialog dialog(QStringLiteral("Measurement Assignment"),
                            {QStringLiteral("Item"), QStringLiteral("Description")}, rows,
                            rowOfCode(rows, widgets.item->text().trimmed()), this);
    dialog.exec();
    if (const std::optional<PickRow> picked = dialog.picked()) {
        widgets.item->setText(picked->code);
        widgets.desc->setText(picked->code.isEmpty() ? QString() : picked->label);
    }
    m_connections.CloseConfigConnection();
}

void OptionsDialog::ResetReservedFlags() {
    CollectValues();
    Database source;
    if (!source.open(sourceSpec(m_form.values))) {
        m_prompt.inform(describe(
            ReservedFlagsResult{.ok = false, .releasedSamples = 0, .error = source.lastError()}));
        return;
    }
    m_prompt.inform(describe(tqc::ResetReservedFlags(source)));
}

void OptionsDialog::ShowFileLoadingSettings() {
    if (m_seams.ShowFileLoadingSettings)
        m_seams.ShowFileLoadingSettings();
    ReadDataFileLoadingSettings(m_form.iniPath(), m_form.values);
    m_monitor->setEnabled(m_form.LoaderMonitorEnabled());
}

void OptionsDialog::Apply() {
    CollectValues();
    const ConnectionSettings& connection = m_form.values.connections;
    const ConnectionParameters target =
        OptionsForm::ShowsServer(connection.dbConnOption)
            ? targetSpec(m_form.values, DatabaseServerOption, connection.dbDatabase,
                         connection.dbServer)
            : targetSpec(m_form.values, LocalFileOption, connection.dbAdvFile, {});
    if (!m_connections.TestTargetConnection(target))
        return; // its error has been shown; nothing is saved and the dialog stays open
    m_form.ValidateSettings(m_prompt);
    if (m_configMode) {
        m_prompt.inform(OptionsTexts::ConfigModeComplete);
        accept();
        return;
    }
    if (m_form.Saved())
        accept();
}

void OptionsDialog::reject() {
    if (m_configMode)
        m_prompt.inform(OptionsTexts::ConfigModeCanceled);
    QDialog::reject();
}

} // namespace tqc
