#pragma once

#include "ScriptedPrompt.h"
#include "SourceFixture.h"
#include "TargetFixture.h"
#include "app/Application.h"

#include <QTemporaryDir>

#include <memory>

namespace tqc {

// A program folder with a settings file that points at a real SQLite target and a source of one
// type (SODIM unless named), and relays made in it with short timers and a scripted operator:
//
//     RelayFixture relay;
//     relay.set("Data Collection", "PollRate", "3");
//     auto app = relay.create();
//     QVERIFY(app->loadAtStart({}));
//     QVERIFY(RelayFixture::waitForDelayedStartup(*app));
class RelayFixture {
public:
    explicit RelayFixture(const QString& dbSourceType = QStringLiteral("SODIM"));

    bool isReady() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    QString folder() const { return m_folder.path(); }
    QString settingsPath() const;
    QString targetPath() const;

    void set(const QString& section, const QString& key, const QString& value);
    std::unique_ptr<Application> create();

    // The delayed start-up has run once the collection button is enabled.
    static bool waitForDelayedStartup(Application& app);

    TargetFixture target;
    SourceFixture source;
    ScriptedPrompt prompt;
    TimerIntervals intervals;
    const Clock* clock = nullptr; // the system's clocks unless set
    bool headless = false;        // as without a display

private:
    QTemporaryDir m_folder;
    QString m_error;
};

} // namespace tqc
