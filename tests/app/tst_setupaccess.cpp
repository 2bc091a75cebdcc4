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
    void daySetupCode_data();
    void daySetupCode();
    void optionsRefusedWhileCollecting_data();
    void optionsRefusedWhileCollecting();
    void dayCodeOpensTheOptions();
};

void TestSetupAccess::daySetupCode_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("code");
    QTest::newRow("day below 10") << QDate(2026, 3, 5) << "054719";
    QTest::newRow("two-digit day") << QDate(2026, 12, 28) << "284719";
}

void TestSetupAccess::daySetupCode() {
    QFETCH(QDate, day);
    QFETCH(QString, code);
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    auto app = relay.create();
    QVERIFY(app->Load({}));
    QCOMPARE(app->setup().DaySetupCode(day), code);
}

void TestSetupAccess::optionsRefusedWhileCollecting_data() {
    QTest::addColumn<bool>("switchedOffInCycle");
    QTest::newRow("collection on") << false;
    QTest::newRow("switched off, cycle still running") << true;
}

void TestSetupAccess::optionsRefusedWhileCollecting() {
    QFETCH(bool, switchedOffInCycle);
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    relay.set("Data Collection", "PollRate", "0");
    auto app = relay.create();
    QAction* options = app->window().findChild<QAction*>(QStringLiteral("mnuOptions"));
    bool requested = false;
    if (switchedOffInCycle) {
        // The operator stops the collection and asks for the options while the scan runs.
        app->steps().ScanSource = [&] {
            if (std::exchange(requested, true))
                return;
            app->collection().SetCollectionOn(false);
            options->trigger();
        };
    }
    QVERIFY(app->Load({}));
    QVERIFY(RelayFixture::waitForDelayedStartup(*app));
    if (switchedOffInCycle) {
        QTRY_VERIFY(requested);
    } else {
        QVERIFY(app->collection().CollectionOn());
        options->trigger();
    }

    QCOMPARE(relay.prompt.informed,
             QStringList{
                 QStringLiteral("Data collection must be stopped before using the options menu.")});
    QVERIFY(!app->setup().PanelVisible());
}

void TestSetupAccess::dayCodeOpensTheOptions() {
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    relay.set("Data Collection", "PollEnable", "0");
    relay.set("Misc Settings", "SetupCodeConstant", "8812");
    relay.today = QDate(2026, 3, 5);
    // With the target away the reconnect timer runs, and the Options entry stops it.
    QVERIFY(QFile::rename(relay.targetPath(), relay.targetPath() + QStringLiteral(".away")));
    auto app = relay.create();
    QStringList calls;
    app->steps().ShowOptionsDialog = [&calls] { calls << QStringLiteral("options"); };
    app->steps().SetSecurity = [&calls] { calls << QStringLiteral("security"); };
    QVERIFY(app->Load({}));
    app->window().show();
    QVERIFY(RelayFixture::waitForDelayedStartup(*app));
    calls.clear(); // the delayed start-up's own SetSecurity
    QVERIFY(app->collection().tmrRecheckConn().isActive());

    app->window().findChild<QAction*>(QStringLiteral("mnuOptions"))->trigger();
    QVERIFY(app->setup().PanelVisible());
    QCOMPARE(app->window().findChild<QLabel*>(QStringLiteral("lblCodeCaption"))->text(),
             QStringLiteral("Enter Setup Mode"));
    QVERIFY(!app->collection().tmrRecheckConn().isActive());
    auto* display = app->window().findChild<QLineEdit*>(QStringLiteral("txtCode"));
    auto* enter = app->window().findChild<QPushButton*>(QStringLiteral("cmdEnter"));

    // Yesterday's code is refused and the display emptied; the panel stays.
    relay.today = QDate(2026, 3, 5);
    QTest::keyClicks(display, QStringLiteral("048812"));
    QTest::mouseClick(enter, Qt::LeftButton);
    QCOMPARE(relay.prompt.informed, QStringList{QStringLiteral("Invalid Code")});
    QCOMPARE(display->text(), QString());
    QVERIFY(app->setup().PanelVisible());

    // The code is formed at each ENTER, so the day that has just begun counts; blanks do not.
    relay.today = QDate(2026, 3, 6);
    QTest::keyClicks(display, QStringLiteral(" 068812 "));
    QTest::mouseClick(enter, Qt::LeftButton);
    QCOMPARE(calls, (QStringList{QStringLiteral("options"), QStringLiteral("security")}));
    QVERIFY(!app->setup().PanelVisible());
    QVERIFY(!app->collection().tmrState().isActive());
    QCOMPARE(app->setup().SetupCode(), QStringLiteral("068812"));
}

int runSetupAccessTests(int argc, char** argv) {
    TestSetupAccess tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_setupaccess.moc"
