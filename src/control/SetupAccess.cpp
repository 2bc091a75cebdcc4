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

QString SetupAccess::DaySetupCode(const QDate& day) const {
    return day.toString(QStringLiteral("dd")) + m_settings.misc.SetupCodeConstant;
}

QString SetupAccess::Caption() const {
    return m_purpose == Purpose::EnterSetupMode ? QStringLiteral("Enter Setup Mode")
                                                : QStringLiteral("Close Application");
}

void SetupAccess::OptionsRequested() {
    if (RefusedWhileCollecting())
        return;
    m_collection.StopReconnect();
    ShowPanel(Purpose::EnterSetupMode);
}

bool SetupAccess::RefusedWhileCollecting() {
    // A collection switched off during a cycle is still busy until that cycle ends.
    if (!m_collection.CollectionOn() && !m_collection.CycleRunning())
        return false;
    m_prompt.inform(
        QStringLiteral("Data collection must be stopped before using the options menu."));
    return true;
}

void SetupAccess::ShowPanel(Purpose purpose) {
    m_purpose = purpose;
    PressClear();
    m_visible = true;
    emit panelChanged();
}

void SetupAccess::PressDigit(int digit) {
    if (digit >= 0 && digit <= 9)
        SetDisplay(m_display + QString::number(digit));
}

void SetupAccess::PressClear() {
    SetDisplay(QString());
}

void SetupAccess::PressCancel() {
    HidePanel();
}

void SetupAccess::SetDisplay(const QString& text) {
    if (text == m_display)
        return;
    m_display = text;
    emit displayChanged(m_display);
}

QString SetupAccess::ExpectedCode() const {
    // The day code is formed afresh each time, so it changes at midnight.
    return m_purpose == Purpose::EnterSetupMode ? DaySetupCode(m_clock.today())
                                                : QString::number(m_settings.misc.PassCode);
}

void SetupAccess::PressEnter() {
    m_setupCode = ExpectedCode();
    if (m_display.trimmed() != m_setupCode) {
        m_prompt.inform(QStringLiteral("Invalid Code"));
        PressClear();
        return;
    }
    if (m_purpose == Purpose::CloseApplication) {
        emit closeCodeAccepted();
        return;
    }
    EnterSetupMode();
}

void SetupAccess::EnterSetupMode() {
    HidePanel();
    // Connection checks rest until the next scan ends.
    m_collection.SetStateChecksEnabled(false);
    m_steps.ShowOptionsDialog();
    m_steps.SetSecurity();
}

void SetupAccess::HidePanel() {
    if (!m_visible)
        return;
    m_visible = false;
    emit panelChanged();
}

} // namespace tqc
