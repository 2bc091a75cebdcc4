/*
 * Builds one database block on a grid: option buttons choosing file or server, a server kind
 * combo, a file row with a picker, server and database rows, and a test row. Every control's
 * object name and settings key are built from the ServerBlockNames prefixes, and each editable
 * control is bound through OptionBindings into the connections section. The widgets of each kind
 * are kept in two lists, and showChosenKind shows one list and hides the other according to the
 * checked option button. The test button only emits testRequested.
 */
#include "ui/ServerBlock.h"

#include "options/OptionsForm.h"
#include "settings/SettingsFile.h"
#include "ui/NamedWidget.h"
#include "ui/OptionBindings.h"
#include "ui/OptionsControls.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace tqc {

namespace {

// These are Qt name filters: ";;" separates two filters, each a caption followed by its patterns.
const QString SqliteFilter =
    QStringLiteral("SQLite Files (*.db *.sqlite *.sqlite3);;All Files (*)");

// A control name or settings key of one block: "txt" + "Source" + "Server".
QString withPrefix(const char* start, const QString& prefix, const char* end) {
    // For example, withPrefix("db", "Source", "ConnOption") gives "dbSourceConnOption".
    return QLatin1String(start) + prefix + QLatin1String(end);
}

} // namespace

ServerBlock::ServerBlock(const ServerBlockNames& names, OptionBindings& bindings, QWidget* parent)
    : QWidget(parent) {
    const char* const section = SectionConnections;
    const QString& server = names.serverPrefix;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    int line = 0;

    grid->addWidget(heading(names.heading), line++, 0, 1, 3);
    auto* optFile = named(new QRadioButton(QStringLiteral("Local file (SQLite)")),
                          withPrefix("opt", names.role, "File"));
    auto* optServer = named(new QRadioButton(QStringLiteral("Database server")),
                            withPrefix("opt", names.role, "Server"));
    // The button order fixes the stored indices: the file button is 0 and the server button is 1,
    // as bindOptions counts them.
    m_option =
        bindings.bindOptions(section, withPrefix("db", server, "ConnOption"), {optFile, optServer});
    // The items are added after binding; the value is only put on screen later, when the bindings
    // show the values, by which time the items exist.
    auto* kind = bindings.bind(named(new QComboBox, withPrefix("cbo", server, "ServerKind")),
                               section, withPrefix("db", server, "ServerKind"));
    kind->addItem(QStringLiteral("SQL Server (ODBC)"), QStringLiteral("SQLSERVER"));
    kind->addItem(QStringLiteral("PostgreSQL"), QStringLiteral("POSTGRESQL"));
    grid->addWidget(row({optFile, optServer, kind}), line++, 0, 1, 3);

    m_file = bindings.bind(named(new QLineEdit, withPrefix("txt", names.filePrefix, "File")),
                           section, withPrefix("db", names.filePrefix, "File"));
    m_file->setMinimumWidth(240);
    auto* fileLabel = new QLabel(QStringLiteral("File"));
    auto* pick = pickButton(withPrefix("cmd", names.filePrefix, "File"));
    grid->addWidget(fileLabel, line, 0);
    grid->addWidget(m_file, line, 1);
    grid->addWidget(pick, line++, 2);
    // These are the controls hidden when a server is chosen; addBesideTest may add to this list
    // later.
    m_fileRows = {fileLabel, m_file, pick};

    auto* serverLabel = new QLabel(QStringLiteral("Server"));
    auto* databaseLabel = new QLabel(QStringLiteral("Database"));
    m_server = bindings.bind(named(new QLineEdit, withPrefix("txt", server, "Server")), section,
                             withPrefix("db", server, "Server"));
    m_database = bindings.bind(named(new QLineEdit, withPrefix("txt", server, "Database")), section,
                               withPrefix("db", server, "Database"));
    // The forms each kind accepts, shown in the empty box.
    const auto showServerForms = [this, kind] {
        const bool postgres = kind->currentData().toString() == QStringLiteral("POSTGRESQL");
        m_server->setPlaceholderText(
            postgres ? QStringLiteral("host, host:port or [IPv6 address]:port (port 5432 if none)")
                     : QStringLiteral("host, host:port or host\\instance (port 1433 if none)"));
    };
    showServerForms();
    // It is run once before connecting, so the placeholder is right from the start and not only
    // after the first change.
    connect(kind, &QComboBox::currentIndexChanged, this, showServerForms);
    m_database->setPlaceholderText(QStringLiteral("the database's name on that server"));
    grid->addWidget(serverLabel, line, 0);
    grid->addWidget(m_server, line++, 1, 1, 2);
    grid->addWidget(databaseLabel, line, 0);
    grid->addWidget(m_database, line++, 1, 1, 2);
    m_serverRows = {kind, serverLabel, m_server, databaseLabel, m_database};
    // The label column keeps its width whichever rows show, so both blocks line up.
    grid->setColumnMinimumWidth(
        0, qMax(fileLabel->sizeHint().width(),
                qMax(serverLabel->sizeHint().width(), databaseLabel->sizeHint().width())));

    auto* test = named(new QPushButton(QStringLiteral("Test Connection")),
                       QStringLiteral("cmdTest") + names.role);
    QWidget* testRow = row({test});
    // The static_cast holds because row() always gives its widget a QHBoxLayout.
    m_testRow = static_cast<QHBoxLayout*>(testRow->layout());
    grid->addWidget(testRow, line++, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    connect(pick, &QPushButton::clicked, this,
            [this, title = names.fileTitle] { pickFile(m_file, title, SqliteFilter); });
    connect(test, &QPushButton::clicked, this, &ServerBlock::testRequested);
}

void ServerBlock::addBesideTest(QWidget* widget, Shown shown) {
    // row() ends with a stretch. With the test button and the stretch, count is 2, so inserting at
    // 1 places the widget after the test button and before the stretch.
    m_testRow->insertWidget(m_testRow->count() - 1, widget); // before the stretch
    // Widgets added with Shown::Always join neither list, so showChosenKind never hides them.
    if (shown == Shown::WithFile)
        m_fileRows.append(widget);
}

void ServerBlock::showChosenKind() {
    const bool server = usesServer();
    for (QWidget* widget : m_fileRows)
        widget->setVisible(!server);
    for (QWidget* widget : m_serverRows)
        widget->setVisible(server);
}

bool ServerBlock::usesServer() const {
    // checkedId is -1 when no button is checked; that value reaches showsServer unchanged.
    return OptionsForm::showsServer(qint16(m_option->checkedId()));
}

bool ServerBlock::hasFile() const {
    // A box holding only spaces counts as having no file.
    return !m_file->text().trimmed().isEmpty();
}

bool ServerBlock::hasServerAndDatabase() const {
    // Both boxes must hold something other than spaces; either one empty gives false.
    return !m_server->text().trimmed().isEmpty() && !m_database->text().trimmed().isEmpty();
}

} // namespace tqc
