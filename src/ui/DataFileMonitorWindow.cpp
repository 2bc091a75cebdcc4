/*
 * A modal dialog lists the data files of the active and archive folders and lets the operator load
 * or delete them. The constructor builds two frames and wires each button to a shared helper.
 * Every load or delete ends in refresh, which rebuilds both lists through
 * DataFileLoader::dataFileNames and then recomputes the button enabling from the two list counts.
 * Loads pass through load, which runs the given loader call, emits deviceCodeRead when the report
 * carries a device code, and refreshes. Actions on a selection first call selectedName, which
 * tells the operator when nothing is selected, and then ask for confirmation before any file is
 * touched.
 */
#include "ui/DataFileMonitorWindow.h"

#include "platform/ProgramIdentity.h"
#include "platform/UserPrompt.h"
#include "ui/NamedWidget.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tqc {

namespace {

// A frame: the folder's label, its file list and its buttons.
QGroupBox* frame(const QString& caption, const QString& folder, QListWidget* list,
                 const QList<QPushButton*>& buttons, QWidget* parent) {
    auto* box = new QGroupBox(caption, parent);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(new QLabel(folder, box));
    // The list and each button were created with the dialog as parent; moving them into the box
    // places them in this frame's layout.
    list->setParent(box);
    // Single selection means the first selected item that selectedName returns is the only
    // selected file.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(list);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : buttons) {
        b->setParent(box);
        row->addWidget(b);
    }
    layout->addLayout(row);
    return box;
}

} // namespace

// Lists and buttons are created in the initializer, so every pointer member is set before the body
// lays them out and connects them.
DataFileMonitorWindow::DataFileMonitorWindow(DataFileLoader& loader, FileLoadSettings settings,
                                             UserPrompt& prompt, QWidget* parent)
    : QDialog(parent)
    , m_loader(loader)
    , m_settings(std::move(settings))
    , m_prompt(prompt)
    , m_active(new QListWidget(this))
    , m_archive(new QListWidget(this))
    , m_loadSelected(named(new QPushButton(QStringLiteral("Load Selected"), this),
                           QStringLiteral("cmdLoadSelected")))
    , m_loadAll(
          named(new QPushButton(QStringLiteral("Load ALL"), this), QStringLiteral("cmdLoadAll")))
    , m_deleteAllActive(named(new QPushButton(QStringLiteral("Delete ALL"), this),
                              QStringLiteral("cmdDeleteAllActive")))
    , m_deleteSelectedActive(named(new QPushButton(QStringLiteral("Delete Selected"), this),
                                   QStringLiteral("cmdDeleteSelectedActive")))
    , m_deleteAllArchive(named(new QPushButton(QStringLiteral("Delete ALL"), this),
                               QStringLiteral("cmdDeleteAllArchive")))
    , m_deleteSelectedArchive(named(new QPushButton(QStringLiteral("Delete Selected"), this),
                                    QStringLiteral("cmdDeleteSelectedArchive"))) {
    setObjectName(QStringLiteral("frmFileLoader"));
    setWindowTitle(MonitorTexts::Title);
    setModal(true);
    m_active->setObjectName(QStringLiteral("lstActive"));
    m_archive->setObjectName(QStringLiteral("lstArchive"));
    auto* layout = new QVBoxLayout(this);
    // The active frame carries both load buttons and its two delete buttons; the archive frame
    // gets only the delete pair.
    layout->addWidget(frame(QStringLiteral("Active Data Folder"), m_settings.ActiveFolder, m_active,
                            {m_loadSelected, m_loadAll, m_deleteAllActive, m_deleteSelectedActive},
                            this));
    layout->addWidget(frame(QStringLiteral("Archive Data Folder"), m_settings.ArchiveFolder,
                            m_archive, {m_deleteAllArchive, m_deleteSelectedArchive}, this));

    connect(m_loadSelected, &QPushButton::clicked, this, &DataFileMonitorWindow::loadSelected);
    // Load ALL hands its loader call to load as a lambda, so the report handling and the refresh
    // match those of a single-file load.
    connect(m_loadAll, &QPushButton::clicked, this, [this] {
        load([this] { return m_loader.loadAllFiles(m_settings, LoadWay::ByHand); });
    });
    // The four delete buttons share deleteAll and deleteSelected; only the list, the folder and
    // the question text differ between them.
    connect(m_deleteAllActive, &QPushButton::clicked, this, [this] {
        deleteAll(m_active, m_settings.ActiveFolder, MonitorTexts::DeleteAllActive);
    });
    connect(m_deleteSelectedActive, &QPushButton::clicked, this, [this] {
        deleteSelected(m_active, m_settings.ActiveFolder, MonitorTexts::DeleteSelectedActive);
    });
    connect(m_deleteAllArchive, &QPushButton::clicked, this, [this] {
        deleteAll(m_archive, m_settings.ArchiveFolder, MonitorTexts::DeleteAllArchive);
    });
    connect(m_deleteSelectedArchive, &QPushButton::clicked, this, [this] {
        deleteSelected(m_archive, m_settings.ArchiveFolder, MonitorTexts::DeleteSelectedArchive);
    });
    // The first refresh fills both lists and sets the button enabling before the dialog is shown.
    refresh();
}

void DataFileMonitorWindow::refresh() {
    // Each refresh clears both lists and refills them from dataFileNames with the configured
    // extension, so no stale entry survives a load or delete.
    for (auto [list, folder] : {std::pair{m_active, m_settings.ActiveFolder},
                                std::pair{m_archive, m_settings.ArchiveFolder}}) {
        list->clear();
        list->addItems(DataFileLoader::dataFileNames(folder, m_settings.FileExtension));
    }
    setButtons();
}

void DataFileMonitorWindow::setButtons() {
    // The qualified tqc::setButtons reaches the free function of that name, not this member; the
    // list counts decide which buttons are on.
    const MonitorButtons on = tqc::setButtons(false, m_active->count(), m_archive->count());
    m_loadSelected->setEnabled(on.loadSelected);
    m_loadAll->setEnabled(on.loadAll);
    m_deleteAllActive->setEnabled(on.deleteAllActive);
    m_deleteSelectedActive->setEnabled(on.deleteSelectedActive);
    m_deleteAllArchive->setEnabled(on.deleteAllArchive);
    m_deleteSelectedArchive->setEnabled(on.deleteSelectedArchive);
}

// Refresh runs whatever the report holds, so the lists show the folders after every load attempt.
void DataFileMonitorWindow::load(const std::function<LoadReport()>& loading) {
    const LoadReport report = loading();
    if (report.DeviceCode)
        emit deviceCodeRead(*report.DeviceCode);
    refresh();
}

void DataFileMonitorWindow::loadSelected() {
    const auto name = selectedName(m_active);
    // With no selection no question is asked; a No answer leaves the file where it is.
    if (name && m_prompt.askYesNo(MonitorTexts::aboutFile(MonitorTexts::LoadSelected, *name),
                                  programTitle()))
        load([&] { return m_loader.LoadFile(m_settings, *name); });
}

void DataFileMonitorWindow::deleteAll(QListWidget* list, const QString& folder,
                                      const QString& question) {
    if (!m_prompt.askYesNo(question, programTitle()))
        return;
    // Names are taken from the list as last shown, not from a new folder read, so a file added
    // after the last refresh is not deleted.
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    deleteFiles(folder, names);
    refresh();
}

void DataFileMonitorWindow::deleteSelected(QListWidget* list, const QString& folder,
                                           const QString& question) {
    const auto name = selectedName(list);
    // Nothing is deleted without both a selection and a Yes answer to a question that names the
    // file.
    if (!name || !m_prompt.askYesNo(MonitorTexts::aboutFile(question, *name), programTitle()))
        return;
    deleteFiles(folder, {*name});
    refresh();
}

std::optional<QString> DataFileMonitorWindow::selectedName(QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    // An empty selection is reported to the operator here, so callers need only check for an empty
    // result.
    if (selected.isEmpty()) {
        m_prompt.inform(MonitorTexts::NoFileSelected, programTitle());
        return std::nullopt;
    }
    return selected.first()->text();
}

} // namespace tqc
