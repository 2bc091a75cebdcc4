/*
 * Lets the user write one log table to a CSV or XML file. The constructor builds the format
 * choice, the file box and the buttons, and pickFile fills the file box from a save dialog.
 * exportFile hands the table, its title, the path, the format and the secret texts to exportTable.
 * The result appears in an inline panel, and only a successful export starts the single-shot timer
 * that accepts, and so closes, the dialog.
 */
#include "ui/ExportDialog.h"

#include "history/LogExport.h"
#include "history/LogTableModel.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tqc {

namespace {
// Delay between the completion message and the dialog closing itself.
constexpr int UnloadMs = 1500;
} // namespace

ExportDialog::ExportDialog(const LogTableModel& table, QStringList secrets, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , m_table(table)
    , m_secrets(std::move(secrets))
    , m_csv(new QRadioButton(QStringLiteral("CSV (comma delimited)")))
    , m_xml(new QRadioButton(QStringLiteral("XML")))
    , m_file(new QLineEdit)
    , m_complete(new QFrame)
    , m_result(new QLabel)
    , m_unload(new QTimer(this)) {
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QStringLiteral(" Export Error Messages"));

    auto* format = new QGroupBox(QStringLiteral("File Format"));
    // One name for the group's two options, CSV first, as the window has always named them.
    m_csv->setObjectName(QStringLiteral("optFormat"));
    m_xml->setObjectName(QStringLiteral("optFormat"));
    m_csv->setChecked(true);
    auto* formatLayout = new QVBoxLayout(format);
    formatLayout->addWidget(m_csv);
    formatLayout->addWidget(m_xml);

    m_file->setObjectName(QStringLiteral("txtFile"));
    auto* pick = new QPushButton(QStringLiteral("..."));
    pick->setObjectName(QStringLiteral("cmdFile"));
    // Wide enough for four dots plus 16 pixels, one dot more than the caption.
    pick->setFixedWidth(pick->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    connect(pick, &QPushButton::clicked, this, &ExportDialog::pickFile);

    auto* exportButton = new QPushButton(QStringLiteral("Export File"));
    exportButton->setObjectName(QStringLiteral("cmdExport"));
    exportButton->setDefault(true);
    connect(exportButton, &QPushButton::clicked, this, &ExportDialog::exportFile);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_complete->setObjectName(QStringLiteral("pnlComplete"));
    m_complete->setFrameShape(QFrame::StyledPanel);
    m_result->setObjectName(QStringLiteral("lblComplete"));
    m_result->setWordWrap(true);
    m_result->setAlignment(Qt::AlignCenter);
    auto* closeMessage = new QPushButton(QStringLiteral("Close"));
    closeMessage->setObjectName(QStringLiteral("cmdCloseMess"));
    // This Close only hides the result panel; the dialog itself stays open.
    connect(closeMessage, &QPushButton::clicked, m_complete, &QWidget::hide);
    auto* completeLayout = new QHBoxLayout(m_complete);
    completeLayout->addWidget(m_result, 1);
    completeLayout->addWidget(closeMessage);
    m_complete->hide();

    m_unload->setObjectName(QStringLiteral("tmrUnload"));
    m_unload->setInterval(UnloadMs);
    m_unload->setSingleShot(true);
    // Fires once per start, 1500 ms after a successful export, and accepts the dialog.
    connect(m_unload, &QTimer::timeout, this, &QDialog::accept);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("File Name")));
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(pick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(exportButton);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(format);
    layout->addLayout(fileRow);
    layout->addWidget(m_complete);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

void ExportDialog::pickFile() {
    // The title and filter follow the chosen format; a cancelled file dialog returns an empty name
    // and leaves the box as it was.
    const bool csv = m_csv->isChecked();
    const QString picked = QFileDialog::getSaveFileName(
        this, csv ? QStringLiteral("CSV File") : QStringLiteral("XML File"), m_file->text(),
        csv ? QStringLiteral("CSV Files (*.CSV *.csv)")
            : QStringLiteral("XML Files (*.XML *.xml)"));
    if (!picked.isEmpty())
        m_file->setText(picked);
}

void ExportDialog::exportFile() {
    // Surrounding blanks are dropped, so a box holding only spaces counts as empty.
    const QString path = m_file->text().trimmed();
    if (path.isEmpty()) {
        showResult(QStringLiteral("No file name has been assigned."));
        return;
    }
    // exportTable reports failure as non-empty text; the dialog then stays open with that text, so
    // the user can change the name or format and try again.
    const QString error =
        exportTable(m_table, m_table.title(), path,
                    m_csv->isChecked() ? ExportFormat::Csv : ExportFormat::Xml, m_secrets);
    if (!error.isEmpty()) {
        showResult(error);
        return;
    }
    showResult(QStringLiteral("File Export Complete."));
    m_unload->start();
}

// Errors and the success message share one panel, which is shown again even if its Close button
// hid it.
void ExportDialog::showResult(const QString& text) {
    m_result->setText(text);
    m_complete->show();
}

} // namespace tqc
