/*
 * Edits the file-loading settings in a modal dialog. The constructor fills the controls from the
 * form stored in the settings file. OK runs accept, which gathers the controls into a
 * FileLoadingForm, validates it, saves it and calls the reread callback before closing. A refused
 * form leaves the dialog open with the offending box focused, and Help shows a fixed text.
 */
#include "ui/FileLoadingSettingsDialog.h"

#include "platform/ProgramIdentity.h"
#include "platform/UserPrompt.h"
#include "ui/NamedWidget.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tqc {

FileLoadingSettingsDialog::FileLoadingSettingsDialog(QString iniPath, UserPrompt& prompt,
                                                     std::function<void()> reread, QWidget* parent)
    : QDialog(parent)
    , m_iniPath(std::move(iniPath))
    , m_prompt(prompt)
    , m_reread(std::move(reread)) {
    setObjectName(QStringLiteral("frmFileSettings"));
    setWindowTitle(QStringLiteral(" Data File Loading (Settings)"));
    setModal(true);
    // Read once here; the controls are not refreshed from the file while the dialog is open.
    const FileLoadingForm stored = readFileLoadingForm(m_iniPath);

    auto* description = new QLabel(
        QStringLiteral("This add-on feature allows data files (comma-delimited text) to be loaded "
                       "as records into the local source database before each scan cycle to check "
                       "for new sample data within the database."),
        this);
    description->setWordWrap(true);

    auto* frame = new QGroupBox(QStringLiteral("Configuration"), this);
    m_enabled = new QCheckBox(QStringLiteral("Enable data file loading"), frame);
    m_enabled->setObjectName(QStringLiteral("chkEnabled"));
    m_enabled->setChecked(stored.Enabled);
    // named sets the object name and returns the box, so each edit is built, filled from the
    // stored form and named in one expression.
    m_layoutCode = named(new QLineEdit(stored.LayoutCode, frame), QStringLiteral("txtLayoutCode"));
    m_fileExtension =
        named(new QLineEdit(stored.FileExtension, frame), QStringLiteral("txtFileExtension"));
    m_activeFolder =
        named(new QLineEdit(stored.ActiveFolder, frame), QStringLiteral("txtActiveFolder"));
    m_archiveFolder =
        named(new QLineEdit(stored.ArchiveFolder, frame), QStringLiteral("txtArchiveFolder"));
    auto* postLoad = new QGroupBox(
        QStringLiteral("Post-load options (after each data file is loaded into the source db)"),
        frame);
    m_delete =
        new QRadioButton(QStringLiteral("Delete the data file from the active folder"), postLoad);
    m_delete->setObjectName(QStringLiteral("optPostLoad0"));
    m_archive =
        new QRadioButton(QStringLiteral("Move the data file to an archive folder"), postLoad);
    m_archive->setObjectName(QStringLiteral("optPostLoad1"));
    // Each option is checked only when the stored value equals its constant.
    m_delete->setChecked(stored.PostLoadOption == DeleteLoadedFileOption);
    m_archive->setChecked(stored.PostLoadOption == ArchiveLoadedFileOption);
    auto* options = new QVBoxLayout(postLoad);
    options->addWidget(m_delete);
    options->addWidget(m_archive);

    auto* fields = new QFormLayout(frame);
    fields->addRow(m_enabled);
    fields->addRow(QStringLiteral("File Layout Code"), m_layoutCode);
    fields->addRow(QStringLiteral("File Extension"), m_fileExtension);
    fields->addRow(QStringLiteral("Active Data Folder"), m_activeFolder);
    fields->addRow(postLoad);
    fields->addRow(QStringLiteral("Archive Data Folder"), m_archiveFolder);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cmdCancel"));
    auto* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("cmdHelp"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Help leaves the dialog open and only shows FileLoadingHelpText under the program title.
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [this] { m_prompt.inform(FileLoadingHelpText, programTitle()); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(description);
    layout->addWidget(frame);
    layout->addWidget(buttons);
}

// The braces follow FileLoadingForm's field order: enabled flag, layout code, extension, active
// folder, post-load option (1 when archiving is chosen, 0 otherwise) and archive folder.
FileLoadingForm FileLoadingSettingsDialog::form() const {
    return {m_enabled->isChecked(), m_layoutCode->text(),           m_fileExtension->text(),
            m_activeFolder->text(), m_archive->isChecked() ? 1 : 0, m_archiveFolder->text()};
}

// Maps a validation refusal's FormBox to its line edit; ArchiveFolder leaves the switch and
// reaches the final return, which any other value would also reach.
QLineEdit* FileLoadingSettingsDialog::box(FormBox which) const {
    switch (which) {
    case FormBox::LayoutCode:
        return m_layoutCode;
    case FormBox::FileExtension:
        return m_fileExtension;
    case FormBox::ActiveFolder:
        return m_activeFolder;
    case FormBox::ArchiveFolder:
        break;
    }
    return m_archiveFolder;
}

void FileLoadingSettingsDialog::accept() {
    const FileLoadingForm typed = form();
    // A refusal carries the message and the box to focus; the dialog then stays open with nothing
    // saved.
    if (const auto refusal = validateSettings(typed)) {
        m_prompt.inform(refusal->message, programTitle());
        box(refusal->focus)->setFocus();
        return;
    }
    // Saving comes before the reread so the callback reads the values just typed; an empty
    // callback is skipped.
    SaveSettings(m_iniPath, typed, m_prompt);
    if (m_reread)
        m_reread();
    QDialog::accept();
}

} // namespace tqc
