/*
 * Drives the code panel that guards setup mode and, when RequirePasscode asks for it, closing the
 * program. showPanel records the purpose and clears the display, the keypad methods edit the
 * display, and pressEnter compares the trimmed display with the purpose's expected code: the day
 * code for setup, PassCode for closing. A wrong code is reported and cleared; a right close code
 * emits closeCodeAccepted; a right setup code checks the collection again, then hides the panel,
 * pauses connection checks and opens the options dialog.
 */
#include "control/SetupAccess.h"

#include "control/AppSteps.h"
#include "control/CollectionControl.h"
#include "platform/Clock.h"
#include "platform/UserPrompt.h"
#include "settings/Settings.h"

namespace tqc {

SetupAccess::SetupAccess(const Settings& settings, CollectionControl& collection, AppSteps& steps,
                         UserPrompt& prompt, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_collection(collection)
    , m_steps(steps)
    , m_prompt(prompt)
    , m_clock(clock) {}

QString SetupAccess::setupCodeOfDay(const QDate& day) const {
    // On the 7th the prefix is "07", followed by the constant unchanged.
    return day.toString(QStringLiteral("dd")) + m_settings.misc.SetupCodeConstant;
}

QString SetupAccess::panelCaption() const {
    return m_purpose == Purpose::EnterSetupMode ? QStringLiteral("Enter Setup Mode")
                                                : QStringLiteral("Close Application");
}

void SetupAccess::optionsRequested() {
    if (refusedWhileCollecting())
        return;
    m_collection.stopReconnect();
    showPanel(Purpose::EnterSetupMode);
}

bool SetupAccess::refusedWhileCollecting() {
    // A collection switched off during a cycle is still busy until that cycle ends.
    if (!m_collection.collectionOn() && !m_collection.cycleRunning())
        return false;
    m_prompt.inform(
        QStringLiteral("Data collection must be stopped before using the options menu."));
    return true;
}

void SetupAccess::showPanel(Purpose purpose) {
    m_purpose = purpose;
    // Cleared before the panel shows, so it never opens with an earlier attempt; displayChanged
    // fires only if something was typed.
    pressClear();
    m_visible = true;
    emit panelChanged();
}

void SetupAccess::pressDigit(int digit) {
    // Other values are ignored; the display has no length limit.
    if (digit >= 0 && digit <= 9)
        setDisplayText(m_display + QString::number(digit));
}

void SetupAccess::pressClear() {
    setDisplayText(QString());
}

void SetupAccess::pressCancel() {
    hidePanel();
}

void SetupAccess::setDisplayText(const QString& text) {
    // Equal text emits nothing, so listeners see only real changes.
    if (text == m_display)
        return;
    m_display = text;
    emit displayChanged(m_display);
}

QString SetupAccess::expectedCode() const {
    // The day code is formed afresh each time, so it changes at midnight.
    return m_purpose == Purpose::EnterSetupMode ? setupCodeOfDay(m_clock.today())
                                                : QString::number(m_settings.misc.PassCode);
}

void SetupAccess::pressEnter() {
    // Stored even when the entry is wrong, so setupCode() reports what this ENTER expected.
    m_setupCode = expectedCode();
    // PassCode is compared as its decimal text: for 123, typing "0123" is refused.
    if (m_display.trimmed() != m_setupCode) {
        m_prompt.inform(QStringLiteral("Invalid Code"));
        pressClear();
        return;
    }
    if (m_purpose == Purpose::CloseApplication) {
        emit closeCodeAccepted();
        return;
    }
    // The collection may have been switched on while the panel was open.
    if (refusedWhileCollecting()) {
        hidePanel();
        return;
    }
    enterSetupMode();
}

void SetupAccess::enterSetupMode() {
    hidePanel();
    // Connection checks rest until the next scan ends.
    m_collection.setStateChecksEnabled(false);
    m_steps.ShowOptionsDialog();
    m_steps.SetSecurity();
}

void SetupAccess::hidePanel() {
    // A panel that is already hidden emits no signal.
    if (!m_visible)
        return;
    m_visible = false;
    emit panelChanged();
}

} // namespace tqc
