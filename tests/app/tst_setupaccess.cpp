/*
 * Tests the day-dependent code that the Options menu asks for before it opens the options. A
 * ManualClock replaces the program's clock, so the test can move across midnight between two
 * entries. The options dialog and security steps are swapped for recorders, so the test sees which
 * ones run and in what order. The target database file is renamed away first, so the reconnect
 * timer is running when the Options entry is chosen.
 */
#include "ManualClock.h"
#include "RelayFixture.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tqc;

class TestSetupAccess : public QObject {
    Q_OBJECT
private slots:
    void dayCodeOpensTheOptions();
};

void TestSetupAccess::dayCodeOpensTheOptions() {
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    relay.set("Data Collection", "PollEnable", "0");
    relay.set("Misc Settings", "SetupCodeConstant", "8812");
    ManualClock clock(QDateTime(QDate(2026, 3, 5), QTime(23, 59)));
    // The clock has to be set before relay.create, so the application reads time from it.
    relay.clock = &clock;
    // With the target away the reconnect timer runs, and the Options entry stops it.
    QVERIFY(QFile::rename(relay.targetPath(), relay.targetPath() + QStringLiteral(".away")));
    auto app = relay.create();
    QStringList calls;
    // The recorders are installed before loadAtStart; the entry made by the delayed start-up is
    // cleared further down.
    app->steps().ShowOptionsDialog = [&calls] { calls << QStringLiteral("options"); };
    app->steps().SetSecurity = [&calls] { calls << QStringLiteral("security"); };
    QVERIFY(app->loadAtStart({}));
    app->window().show();
    QVERIFY(RelayFixture::waitForDelayedStartup(*app));
    calls.clear(); // the delayed start-up's own SetSecurity
    // The target file is missing, so the connection fails and the reconnect timer keeps running
    // until the Options entry stops it.
    QVERIFY(app->collection().tmrRecheckConn().isActive());

    app->window().findChild<QAction*>(QStringLiteral("mnuOptions"))->trigger();
    QVERIFY(app->setup().panelVisible());
    QCOMPARE(app->window().findChild<QLabel*>(QStringLiteral("lblCodeCaption"))->text(),
             QStringLiteral("Enter Setup Mode"));
    // Opening the code panel stops the reconnect timer.
    QVERIFY(!app->collection().tmrRecheckConn().isActive());
    auto* display = app->window().findChild<QLineEdit*>(QStringLiteral("txtCode"));
    auto* enter = app->window().findChild<QPushButton*>(QStringLiteral("cmdEnter"));

    // Yesterday's code is refused and the display emptied; the panel stays.
    QTest::keyClicks(display, QStringLiteral("048812"));
    QTest::mouseClick(enter, Qt::LeftButton);
    QCOMPARE(relay.prompt.informed, QStringList{QStringLiteral("Invalid Code")});
    QCOMPARE(display->text(), QString());
    QVERIFY(app->setup().panelVisible());

    // The code is formed at each ENTER, so the day that has just begun counts; blanks do not.
    clock.advance(60 * 1000);
    // One minute later it is the sixth, so the code starting with 06 followed by SetupCodeConstant
    // is accepted. The blanks typed around it are trimmed before the check.
    QTest::keyClicks(display, QStringLiteral(" 068812 "));
    QTest::mouseClick(enter, Qt::LeftButton);
    // The options step runs first and the security step after it, and the panel then closes.
    QCOMPARE(calls, (QStringList{QStringLiteral("options"), QStringLiteral("security")}));
    QVERIFY(!app->setup().panelVisible());
    QVERIFY(!app->collection().tmrState().isActive());
    // The accepted code is kept as typed without its surrounding blanks.
    QCOMPARE(app->setup().setupCode(), QStringLiteral("068812"));
}

int runSetupAccessTests(int argc, char** argv) {
    TestSetupAccess tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_setupaccess.moc"
