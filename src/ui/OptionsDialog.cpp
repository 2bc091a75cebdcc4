/*
 * Builds the modal options dialog: four pages in a scrolled stack under a tab bar, all bound to
 * the form's values through one OptionBindings. On opening, the form is loaded, the bindings put
 * the values on screen and the enabling rules run once. Afterwards each choiceChanged from the
 * bindings collects the screen back into the form and runs the rules again. Apply collects, tests
 * the target connection, then has the form validate and save before accepting. Cancel, Escape and
 * the window's close button all go through reject.
 */
#include "ui/OptionsDialog.h"

#include "db/ConnectionParameters.h"
#include "db/Connections.h"
#include "options/OptionsForm.h"
#include "platform/UserPrompt.h"
#include "ui/CollectionPage.h"
#include "ui/ConnectionsPage.h"
#include "ui/DataTagsPage.h"
#include "ui/MiscPage.h"
#include "ui/NamedWidget.h"
#include "ui/OptionBindings.h"
#include "ui/ScreenFit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

namespace tqc {

OptionsDialog::OptionsDialog(OptionsForm& form, Connections& connections, UserPrompt& prompt,
                             bool configMode, OptionsDialogSeams seams, QWidget* parent)
    : QDialog(parent)
    , m_form(form)
    , m_connections(connections)
    , m_prompt(prompt)
    , m_configMode(configMode)
    , m_bindings(new OptionBindings(form.values, this)) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(OptionsTexts::Title);

    // The seams are moved out into the pages that own their buttons, so `seams` holds nothing
    // useful after these three lines.
    m_connectionsPage = new ConnectionsPage(m_form, *m_bindings, m_connections, m_prompt,
                                            std::move(seams.showSourceEditor));
    m_dataTagsPage = new DataTagsPage(m_form, *m_bindings, m_connections, m_prompt);
    m_collectionPage = new CollectionPage(m_form, *m_bindings, m_connections, m_prompt,
                                          std::move(seams.ShowDataFileLoader),
                                          std::move(seams.showFileLoadingSettings));
    m_pages = named(new QStackedWidget, QStringLiteral("pnlFrames"));
    m_pageTabs = named(new QTabBar, QStringLiteral("tabPages"));
    // Both the stack and the tab bar are filled in this one loop, so tab i always shows stacked
    // page i.
    const std::pair<QWidget*, QString> captioned[] = {
        {m_connectionsPage, QStringLiteral("Connections")},
        {m_dataTagsPage, QStringLiteral("Data Tags and Mappings")},
        {m_collectionPage, QStringLiteral("Collection")},
        {new MiscPage(*m_bindings), QStringLiteral("Miscellaneous")}};
    for (const auto& [page, caption] : captioned) {
        m_pages->addWidget(page);
        m_pageTabs->addTab(caption);
    }
    // Called directly because connecting afterwards means no currentChanged arrives for the first
    // tab, yet its size policies must still be set.
    showPage(0);
    connect(m_pageTabs, &QTabBar::currentChanged, this, &OptionsDialog::showPage);

    auto* apply = named(new QPushButton(QStringLiteral("&Apply")), QStringLiteral("cmdApply"));
    auto* cancel = named(new QPushButton(QStringLiteral("&Cancel")), QStringLiteral("cmdCancel"));
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, &OptionsDialog::applyAndClose);
    connect(cancel, &QPushButton::clicked, this, &OptionsDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(cancel);

    m_frames = named(new QScrollArea, QStringLiteral("scrFrames"));
    m_frames->setFrameShape(QFrame::NoFrame);
    m_frames->setWidgetResizable(true);
    m_frames->setWidget(m_pages);
    m_buttonRow = buttons;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_frames, 1);
    layout->addLayout(buttons);
    // The page tabs stand above the pages but join the focus chain last, so the dialog opens
    // with the focus where it had it before there were pages.
    layout->insertWidget(0, m_pageTabs);
    setMinimumSize(MinimumSize);

    // Connected before showValues, but OptionBindings does not signal while it shows values, so
    // the rules run once, explicitly, at the end of opening.
    connect(m_bindings, &OptionBindings::choiceChanged, this, &OptionsDialog::applyEnablingRules);
    // Opening: every key straight from the file, the descriptions, then the rules.
    m_form.load();
    m_bindings->showValues();
    m_dataTagsPage->fillMissingDescriptions();
    m_collectionPage->showMonitorEnabled();
    applyEnablingRules();
    // screen() can be null, and then no default size is applied.
    if (const QScreen* screen = this->screen())
        resize(defaultSizeOn(screen->availableSize()));
}

// Only the page on show counts for the scrolled area, so a short page never scrolls for the sake
// of a long one.
void OptionsDialog::showPage(int index) {
    // Every page but the shown one is set to Ignored, so the stack's size hint, and with it the
    // scroll area, follows only the current page.
    for (int page = 0; page < m_pages->count(); ++page) {
        const QSizePolicy::Policy policy =
            page == index ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        m_pages->widget(page)->setSizePolicy(policy, policy);
    }
    m_pages->setCurrentIndex(index);
}

QSize OptionsDialog::fullFrameSize() const {
    const QMargins margins = layout()->contentsMargins();
    QSize frames(0, 0);
    for (int page = 0; page < m_pages->count(); ++page)
        frames = frames.expandedTo(m_pages->widget(page)->sizeHint());
    // The two spacings are the gap between the tabs and the frames and the gap between the frames
    // and the button row.
    return {qMax(frames.width(), m_pageTabs->sizeHint().width()) + margins.left() + margins.right(),
            m_pageTabs->sizeHint().height() + frames.height() + 2 * layout()->spacing() +
                m_buttonRow->sizeHint().height() + margins.top() + margins.bottom()};
}

QSize OptionsDialog::defaultSizeOn(const QSize& availableScreen) const {
    // The scroll bar extent is passed so the fit can widen or heighten the dialog for the bar that
    // appears when a direction is cut.
    return fittedDialogSize(fullFrameSize(), availableScreen, MinimumSize,
                            style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

void OptionsDialog::applyEnablingRules() {
    // Values are collected first, so the form judges what the screen shows now rather than what
    // was last loaded.
    m_bindings->collectValues();
    const OptionsEnabling enabling = m_form.enablingState();
    m_collectionPage->applyEnabling(enabling);
    m_dataTagsPage->applyEnabling(enabling);
    m_connectionsPage->showChosenKinds();
}

void OptionsDialog::applyAndClose() {
    m_bindings->collectValues();
    // The connection test uses the target spec just collected from the screen.
    if (!m_connections.tryTargetConnection(targetSpec(m_form.values)))
        return; // its error has been shown; nothing is saved and the dialog stays open
    // validateSettings reports only through the form, so wasSaved is read to learn whether the
    // settings were stored.
    m_form.validateSettings(m_prompt);
    if (!m_form.wasSaved())
        return; // refused: its reason has been shown and the dialog stays open
    // Both branches accept; configuration mode only shows its closing message first.
    if (m_configMode) {
        m_prompt.inform(OptionsTexts::ConfigModeComplete);
        accept();
        return;
    }
    accept();
}

void OptionsDialog::reject() {
    // Every way of dismissing the dialog reaches this override, so the configuration-mode message
    // shows however the dialog is cancelled.
    if (m_configMode)
        m_prompt.inform(OptionsTexts::ConfigModeCanceled);
    QDialog::reject();
}

} // namespace tqc
