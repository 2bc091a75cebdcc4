/*
 * Prepares a temporary program folder for relay tests: the constructor checks the target and
 * source fixtures, then writes settings pointing the relay at them with no poll delay; set adds
 * further keys, and create hands the folder, timers, clock and scripted prompt to a new
 * Application. Failures are kept in m_error for isReady instead of stopping construction.
 */
#include "RelayFixture.h"

#include "settings/IniFile.h"
#include "settings/SettingsFile.h"

#include <QPushButton>
#include <QTest>

namespace tqc {

RelayFixture::RelayFixture(const QString& dbSourceType)
    : source(dbSourceType) {
    // create copies intervals only when it is called, so a test may still change these values
    // after construction.
    intervals.startup = 1;
    intervals.poll = 10;
    // The target's connection probe reads the xcftSystem row.
    if (!target.isReady() || !target.setSystem(false, 0) || !source.isReady() ||
        !m_folder.isValid()) {
        m_error = target.error() + source.error() + m_folder.errorString();
        return;
    }
    set("Connections", "dbConnOption", "0");
    set("Connections", "dbAdvFile", targetPath());
    set("Connections", "dbSourceConnOption", "0");
    set("Connections", "dbSourceFile", source.path());
    set("Data Mapping", "dbSourceType", dbSourceType);
    set("Data Mapping", "DeviceCode", "DEV1");
    set("Misc Settings", "DelayPoll", "0");
    set("Misc Settings", "AutoMinimize", "0");
}

QString RelayFixture::settingsPath() const {
    return settingsFilePath(m_folder.path());
}

QString RelayFixture::targetPath() const {
    return target.spec().databaseName;
}

void RelayFixture::set(const QString& section, const QString& key, const QString& value) {
    // A failed write replaces any earlier error text, and isReady then reports false.
    if (!writeIniValue(settingsPath(), section, key, value, prompt))
        m_error = QStringLiteral("cannot write ") + settingsPath();
}

std::unique_ptr<Application> RelayFixture::create() {
    AppOptions options;
    options.appFolder = m_folder.path();
    options.intervals = intervals;
    options.lockFolder = m_folder.path();
    options.clock = clock;
    options.headless = headless;
    options.prompt = &prompt;
    return std::make_unique<Application>(std::move(options));
}

bool RelayFixture::waitForDelayedStartup(Application& app) {
    auto* button = app.window().findChild<QPushButton*>(QStringLiteral("chkCollection"));
    // qWaitFor keeps processing events until the button is enabled or its default timeout passes;
    // a missing button gives false at once.
    return button && QTest::qWaitFor([button] { return button->isEnabled(); });
}

} // namespace tqc
