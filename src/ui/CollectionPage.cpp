/*
 * Builds the options dialog's Collection page from two group boxes, binding each option widget
 * through OptionBindings to a key in the data-collection section. Two buttons open other windows
 * through callbacks that may be empty. The Settings button reads the file-loading section back
 * after its dialog, and another button frees reserved flags in the source database. applyEnabling
 * and showMonitorEnabled are called from outside to grey out the poll rate, the maximum age and
 * the Monitor button as the current options require.
 */
#include "ui/CollectionPage.h"

#include "db/Connections.h"
#include "db/Database.h"
#include "options/OptionsForm.h"
#include "options/ReservedFlagsReset.h"
#include "platform/UserPrompt.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLoader.h"
#include "ui/NamedWidget.h"
#include "ui/OptionBindings.h"
#include "ui/OptionsControls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tqc {

namespace {

// The section name shared by every bound widget on this page.
const char* const Dc = SectionDataCollection;

} // namespace

CollectionPage::CollectionPage(OptionsForm& form, OptionBindings& bindings,
                               Connections& connections, UserPrompt& prompt,
                               std::function<void()> showDataFileLoader,
                               std::function<void()> showFileLoadingSettings, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
    , m_bindings(bindings)
    , m_connections(connections)
    , m_prompt(prompt)
    , m_showDataFileLoader(std::move(showDataFileLoader))
    , m_showFileLoadingSettings(std::move(showFileLoadingSettings)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // File loading sits above collection, and the stretch keeps both at the top.
    layout->addWidget(buildFileLoading());
    layout->addWidget(buildCollection());
    layout->addStretch();
}

QWidget* CollectionPage::buildFileLoading() {
    auto* frame =
        named(new QGroupBox(QStringLiteral("Data File Loading")), QStringLiteral("fraFileLoading"));
    auto* layout = new QHBoxLayout(frame);
    m_monitor = named(new QPushButton(QStringLiteral("Monitor")), QStringLiteral("cmdFileMonitor"));
    auto* settings =
        named(new QPushButton(QStringLiteral("Settings")), QStringLiteral("cmdLoaderSettings"));
    layout->addWidget(m_monitor);
    layout->addWidget(settings);
    layout->addStretch();
    // An empty callback makes Monitor do nothing.
    connect(m_monitor, &QPushButton::clicked, this, [this] {
        if (m_showDataFileLoader)
            m_showDataFileLoader();
    });
    connect(settings, &QPushButton::clicked, this, &CollectionPage::openFileLoadingSettings);
    return frame;
}

QWidget* CollectionPage::buildCollection() {
    auto* frame = named(new QGroupBox(QStringLiteral("Data Collection/Processing")),
                        QStringLiteral("fraCollection"));
    auto* layout = new QVBoxLayout(frame);
    auto* pollEnable = m_bindings.bind(
        named(new QCheckBox(QStringLiteral("Use automated polling rate to scan for new samples.")),
              QStringLiteral("chkPollEnable")),
        Dc, QStringLiteral("PollEnable"));
    // Kept as a member so that applyEnabling can enable or disable it later.
    m_pollRate =
        m_bindings.bind(numberBox(QStringLiteral("txtPollRate")), Dc, QStringLiteral("PollRate"));
    layout->addWidget(pollEnable);
    layout->addWidget(row({m_pollRate, new QLabel(QStringLiteral("seconds"))}));
    auto* scanSamples = m_bindings.bind(numberBox(QStringLiteral("txtScanSamples")), Dc,
                                        QStringLiteral("ScanSamples"));
    layout->addWidget(
        row({scanSamples, new QLabel(QStringLiteral("# most recent records to scan."))}));
    auto* ageEnable = m_bindings.bind(
        named(new QCheckBox(QStringLiteral("Use age restriction for processing new samples.")),
              QStringLiteral("chkAgeEnable")),
        Dc, QStringLiteral("AgeEnable"));
    m_maxAge =
        m_bindings.bind(numberBox(QStringLiteral("txtMaxAge")), Dc, QStringLiteral("MaxAge"));
    layout->addWidget(ageEnable);
    layout->addWidget(row({m_maxAge, new QLabel(QStringLiteral("minutes")),
                           new QLabel(QStringLiteral("(Duplicates will not be processed)"))}));
    // Not bound to a setting: it acts on the database at once rather than on a saved option.
    auto* reset = named(new QPushButton(QStringLiteral("Reset Reserved Flags (Sodim DB only)")),
                        QStringLiteral("cmdResetReserved"));
    layout->addWidget(row({reset}));
    m_bindings.watch(pollEnable);
    m_bindings.watch(ageEnable);
    connect(reset, &QPushButton::clicked, this, &CollectionPage::resetReservedFlags);
    return frame;
}

void CollectionPage::applyEnabling(const OptionsEnabling& enabling) {
    // Only these two spin boxes change; the checkboxes stay enabled.
    m_pollRate->setEnabled(enabling.pollRate);
    m_maxAge->setEnabled(enabling.maxAge);
}

void CollectionPage::showMonitorEnabled() {
    m_monitor->setEnabled(m_form.loaderMonitorEnabled());
}

// The settings dialog writes the file; the section is read back so "Monitor" follows it.
void CollectionPage::openFileLoadingSettings() {
    if (m_showFileLoadingSettings)
        m_showFileLoadingSettings();
    // Read after the callback returns, so the values hold what the settings dialog saved before
    // Monitor's state is shown.
    readDataFileLoadingSettings(m_form.iniPath(), m_form.values);
    showMonitorEnabled();
}

// The relay's own source database is reset, as its settings name it, not the one on screen:
// the flags freed are those its next scan reads. The connection is opened afresh and closed
// afterwards; the next connection check opens it again. On an error it is left as it is.
void CollectionPage::resetReservedFlags() {
    m_connections.OpenSource();
    Database& source = m_connections.sourceConnection();
    // A failed open is reported with the same describe text as a failed reset, with nothing
    // released.
    if (!source.isOpen()) {
        // The open error comes from lastError, since no reset was attempted.
        m_prompt.inform(describe(
            ReservedFlagsResult{.ok = false, .releasedSamples = 0, .error = source.lastError()}));
        return;
    }
    // Qualified with tqc:: because the member of the same name would otherwise hide the free
    // function.
    const ReservedFlagsResult result = tqc::resetReservedFlags(source);
    if (result.ok)
        m_connections.closeSource();
    // Success and failure both end in one message from describe.
    m_prompt.inform(describe(result));
}

} // namespace tqc
