#pragma once

#include <QDate>
#include <QObject>
#include <QString>

namespace tqc {

struct AppSteps;
struct Settings;
class Clock;
class CollectionControl;
class UserPrompt;

// The code panel and its keypad: the way into setup mode (the day code) and, with
// RequirePasscode, out of the program (PassCode).
class SetupAccess : public QObject {
    Q_OBJECT
public:
    enum class Purpose { EnterSetupMode, CloseApplication };

    SetupAccess(const Settings& settings, CollectionControl& collection, AppSteps& steps,
                UserPrompt& prompt, const Clock& clock, QObject* parent = nullptr);

    // The setup code of a day: its day of the month as two digits, then SetupCodeConstant.
    QString setupCodeOfDay(const QDate& day) const;

    // File > Options: refused while the collection is on or a cycle runs, otherwise opens the
    // panel for setup.
    void optionsRequested();
    // Every way to the options refuses while the collection is on or a cycle runs: true (after
    // telling the user) when that is so now.
    bool refusedWhileCollecting();
    // Opens the panel with an empty display.
    void showPanel(Purpose purpose);

    void pressDigit(int digit);
    void pressClear();
    void pressCancel();
    void pressEnter();
    // Text typed straight into the display field.
    void setDisplayText(const QString& text);

    bool panelVisible() const { return m_visible; }
    Purpose currentPurpose() const { return m_purpose; }
    QString panelCaption() const;
    const QString& displayText() const { return m_display; }
    // The code the last ENTER expected.
    const QString& setupCode() const { return m_setupCode; }

signals:
    void panelChanged();
    void displayChanged(const QString& display);
    // A correct "Close Application" code: the program ends at once.
    void closeCodeAccepted();

private:
    QString expectedCode() const;
    void hidePanel();
    void enterSetupMode();

    const Settings& m_settings;
    CollectionControl& m_collection;
    AppSteps& m_steps;
    UserPrompt& m_prompt;
    const Clock& m_clock;
    bool m_visible = false;
    Purpose m_purpose = Purpose::EnterSetupMode;
    QString m_display;
    QString m_setupCode;
};

} // namespace tqc
