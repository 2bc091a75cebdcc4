/*
 * Builds the options dialog's Connections page: two ServerBlocks, for the target and the source
 * databases, and a login frame whose fields are bound to the connections section through
 * OptionBindings. Each block's test button is routed to testTarget or testSource. Each of these
 * first collects the widgets' values into the form, then builds connection parameters from those
 * values and tries them through Connections, reporting the outcome with UserPrompt. The
 * server-type label follows the serverTypeChanged signal from Connections, and showChosenKinds
 * lets both blocks show the server or file fields as the current choice requires.
 */
#include "ui/ConnectionsPage.h"

#include "db/ConnectionParameters.h"
#include "db/Connections.h"
#include "options/OptionsForm.h"
#include "platform/UserPrompt.h"
#include "settings/SettingsFile.h"
#include "ui/NamedWidget.h"
#include "ui/OptionBindings.h"
#include "ui/OptionsControls.h"
#include "ui/ServerBlock.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tqc {

namespace {

const char* const Cn = SectionConnections;

// The certificate extensions come first; the second filter lets any file be chosen.
const QString CertificateFilter = QStringLiteral("Certificates (*.crt *.pem *.cer);;All Files (*)");

} // namespace

ConnectionsPage::ConnectionsPage(OptionsForm& form, OptionBindings& bindings,
                                 Connections& connections, UserPrompt& prompt,
                                 std::function<void()> showSourceEditor, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
    , m_bindings(bindings)
    , m_connections(connections)
    , m_prompt(prompt)
    , m_showSourceEditor(std::move(showSourceEditor)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildConnections());
    layout->addWidget(buildServerLogin());
    layout->addStretch();
}

QWidget* ConnectionsPage::buildConnections() {
    auto* frame =
        named(new QGroupBox(QStringLiteral("Data Connections")), QStringLiteral("fraConnections"));
    auto* layout = new QVBoxLayout(frame);

    // The target block and the source block differ only in their texts and prefixes; both bind
    // through the same OptionBindings.
    m_target = new ServerBlock({.heading = QStringLiteral("Stavemark QC Database"),
                                .role = QStringLiteral("Target"),
                                .serverPrefix = {},
                                .filePrefix = QStringLiteral("Adv"),
                                .fileTitle = QStringLiteral("Stavemark QC Database File")},
                               m_bindings);
    auto* serverType = named(new QLabel, QStringLiteral("lblServerType"));
    serverType->setWordWrap(true); // a long status wraps rather than widening the dialog
    serverType->hide();
    // Shown::Always keeps the label whichever kind is chosen; the label itself stays hidden while
    // its text is empty.
    m_target->addBesideTest(serverType, ServerBlock::Shown::Always);
    // The label is the lambda's context object, so the connection ends when the label is
    // destroyed.
    connect(&m_connections, &Connections::serverTypeChanged, serverType,
            [serverType](const QString& text) {
                serverType->setText(text);
                serverType->setVisible(!text.isEmpty());
            });

    // The instrument's database.
    m_source = new ServerBlock({.heading = QStringLiteral("Local Source Database"),
                                .role = QStringLiteral("Source"),
                                .serverPrefix = QStringLiteral("Source"),
                                .filePrefix = QStringLiteral("Source"),
                                .fileTitle = QStringLiteral("Source Database File")},
                               m_bindings);
    auto* sourceEditor = named(new QPushButton(QStringLiteral("Source DB Viewer/Editor")),
                               QStringLiteral("cmdSourceEditor"));
    m_source->addBesideTest(sourceEditor, ServerBlock::Shown::WithFile); // it edits the file

    layout->addWidget(m_target);
    layout->addWidget(m_source);
    connect(m_target, &ServerBlock::testRequested, this, &ConnectionsPage::testTarget);
    connect(m_source, &ServerBlock::testRequested, this, &ConnectionsPage::testSource);
    // An empty callback makes the button do nothing.
    connect(sourceEditor, &QPushButton::clicked, this, [this] {
        if (m_showSourceEditor)
            m_showSourceEditor();
    });
    return frame;
}

QWidget* ConnectionsPage::buildServerLogin() {
    auto* frame = named(new QGroupBox(QStringLiteral("Database Server Login")),
                        QStringLiteral("fraServerLogin"));
    auto* grid = new QGridLayout(frame);
    grid->addWidget(new QLabel(QStringLiteral("ODBC driver (SQL Server)")), 0, 0);
    grid->addWidget(m_bindings.bind(named(new QLineEdit, QStringLiteral("txtOdbcDriver")), Cn,
                                    QStringLiteral("dbOdbcDriver")),
                    0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Login time-out")), 1, 0);
    auto* timeout = m_bindings.bind(numberBox(QStringLiteral("txtLoginTimeout")), Cn,
                                    QStringLiteral("dbLoginTimeout"));
    grid->addWidget(row({timeout, new QLabel(QStringLiteral("seconds"))}), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Stavemark QC login")), 2, 0);
    grid->addWidget(m_bindings.bind(named(new QLineEdit, QStringLiteral("txtTargetUserID")), Cn,
                                    QStringLiteral("dbTargetUserID")),
                    2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Stavemark QC password")), 3, 0);
    grid->addWidget(m_bindings.bind(secretBox(QStringLiteral("txtTargetPassword")), Cn,
                                    QStringLiteral("dbTargetPassword")),
                    3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Encryption")), 4, 0);
    auto* encrypt = m_bindings.bind(named(new QComboBox, QStringLiteral("cboEncrypt")), Cn,
                                    QStringLiteral("dbEncrypt"));
    // The item data carries "0", "1" and "2" in the order shown.
    encrypt->addItem(QStringLiteral("As the driver chooses"), QStringLiteral("0"));
    encrypt->addItem(QStringLiteral("Required"), QStringLiteral("1"));
    encrypt->addItem(QStringLiteral("Required, certificate verified"), QStringLiteral("2"));
    grid->addWidget(encrypt, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("CA certificate file")), 5, 0);
    auto* caFile = m_bindings.bind(named(new QLineEdit, QStringLiteral("txtCaFile")), Cn,
                                   QStringLiteral("dbCaFile"));
    // The placeholder shows only while the path is empty.
    caFile->setPlaceholderText(QStringLiteral("the system's certificates"));
    auto* pickCa = pickButton(QStringLiteral("cmdCaFile"));
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(caFile);
    caRow->addWidget(pickCa);
    grid->addLayout(caRow, 5, 1);
    connect(pickCa, &QPushButton::clicked, this, [caFile] {
        pickFile(caFile, QStringLiteral("CA Certificate File"), CertificateFilter);
    });
    // Column 1 takes the extra width, so the fields grow with the dialog and the labels do not.
    grid->setColumnStretch(1, 1);
    return frame;
}

void ConnectionsPage::showChosenKinds() {
    m_target->showChosenKind();
    m_source->showChosenKind();
}

// A test with a box of the chosen option left empty does nothing.
void ConnectionsPage::testTarget() {
    // Collects first, so the test uses what is on screen rather than the last saved values.
    m_bindings.collectValues();
    // usesServer picks which boxes must be filled: the server and the database, or the file.
    if (m_target->usesServer() ? !m_target->hasServerAndDatabase() : !m_target->hasFile())
        return;
    // Both a pass and a failure are reported here, unlike a failed local source file.
    const bool passed = m_connections.tryTargetConnection(targetSpec(m_form.values));
    m_prompt.inform(passed ? OptionsTexts::TestPassed : OptionsTexts::TestFailed,
                    OptionsTexts::MessageTitle);
}

void ConnectionsPage::testSource() {
    m_bindings.collectValues();
    // Without an assigned source type there is no probe query to run, so the user is told to
    // assign one first and no connection is tried.
    const std::optional<QString> probe =
        OptionsForm::sourceProbeQuery(m_form.values.mapping.dbSourceType);
    if (!probe) {
        m_prompt.inform(OptionsTexts::AssignSourceTypeFirst, OptionsTexts::MessageTitle);
        return;
    }
    // Built from the collected values after the probe check, so an unassigned type never reaches
    // Connections.
    const ConnectionParameters source = sourceSpec(m_form.values);
    // Server and file differ only in reporting: a server's failure gets the generic message here.
    if (m_source->usesServer()) {
        if (!m_source->hasServerAndDatabase())
            return;
        const bool passed = m_connections.trySourceConnection(source, *probe);
        m_prompt.inform(passed ? OptionsTexts::TestPassed : OptionsTexts::TestFailed,
                        OptionsTexts::MessageTitle);
        return;
    }
    // A local file that fails has told its own error already.
    if (m_connections.trySourceConnection(source, *probe))
        m_prompt.inform(OptionsTexts::TestPassed, OptionsTexts::MessageTitle);
}

} // namespace tqc
