/*
 * Tests of the options dialog inside the running program: a start argument puts it in
 * configuration mode, where Apply or Cancel ends the program with a message, and in setup mode
 * Apply re-reads the settings while the program keeps running. clickInOptions queues the click
 * before the call that opens the modal dialog, because that call blocks until the dialog closes.
 * The _data function runs the configuration-mode test once per button.
 */
#include "RelayFixture.h"
#include "settings/IniFile.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace tqc;

namespace {

// Clicks a button of the options dialog once it is shown.
void clickInOptions(const QString& button, int pollRate = 0) {
    // A zero-delay single shot runs on the first event loop pass, which is inside the dialog's
    // exec, so activeModalWidget is then the options dialog.
    QTimer::singleShot(0, qApp, [button, pollRate] {
        QWidget* options = QApplication::activeModalWidget();
        // QVERIFY and QCOMPARE here return only from the lambda; a failure is still recorded for
        // the running test.
        QVERIFY(options);
        QCOMPARE(options->objectName(), QStringLiteral("frmOptions"));
        // A pollRate of 0 leaves the spin box as it is.
        if (pollRate > 0)
            options->findChild<QSpinBox*>(QStringLiteral("txtPollRate"))->setValue(pollRate);
        QTest::mouseClick(options->findChild<QPushButton*>(button), Qt::LeftButton);
    });
}

} // namespace

// The options dialog in the running program: configuration mode from start to end, and setup
// mode applying its changes without a restart.
class TestConfigMode : public QObject {
    Q_OBJECT
private slots:
    void configModeEndsAfterTheDialog_data();
    void configModeEndsAfterTheDialog();
    void setupModeAppliesWithoutARestart();
};

void TestConfigMode::configModeEndsAfterTheDialog_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("savedPollRate");
    // Apply saves the poll rate typed in, 4; Cancel saves nothing, so the key stays absent and
    // reads back as the empty default.
    QTest::newRow("Apply") << "cmdApply"
                           << "Configuration mode is now complete.  Further changes to settings "
                              "will require appropriate login privileges after Travenor QC "
                              "startup."
                           << "4";
    QTest::newRow("Cancel") << "cmdCancel"
                            << "Configuration mode has been canceled with no changes.  Further "
                               "changes to settings will require appropriate login privileges "
                               "after Travenor QC startup."
                            << "";
}

void TestConfigMode::configModeEndsAfterTheDialog() {
    QFETCH(QString, button);
    QFETCH(QString, message);
    QFETCH(QString, savedPollRate);
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    auto app = relay.create();
    clickInOptions(button, 4);
    // loadAtStart returns false here: the program ends after configuration mode with exit code 0
    // instead of starting the relay.
    QVERIFY(!app->loadAtStart({QStringLiteral("/JurvMC7713")})); // the code in any case
    QCOMPARE(app->exitCode(), 0);
    // The scripted prompt must have recorded exactly this one message.
    QCOMPARE(relay.prompt.informed, QStringList{message});
    QCOMPARE(readIniValue(relay.settingsPath(), "Data Collection", "PollRate", {}), savedPollRate);
    QVERIFY(!app->window().isVisible());
}

void TestConfigMode::setupModeAppliesWithoutARestart() {
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    relay.set("Data Collection", "PollEnable", "0");
    auto app = relay.create();
    QVERIFY(app->loadAtStart({}));
    QVERIFY(RelayFixture::waitForDelayedStartup(*app));
    // The fixture writes no PollRate, so 10 here is the program's own value.
    QCOMPARE(app->context().settings.collection.PollRate, qint16(10));

    // The spy exists before the dialog opens, so an emission during ShowOptionsDialog is not
    // missed.
    QSignalSpy reread(&app->startup(), &StartupSequence::settingsApplied);
    clickInOptions(QStringLiteral("cmdApply"), 7);
    // ShowOptionsDialog blocks in the dialog until the queued click on Apply, with the poll rate
    // set to 7.
    app->steps().ShowOptionsDialog();
    // Setup mode shows no message when Apply is clicked.
    QVERIFY(relay.prompt.informed.isEmpty());
    QVERIFY(reread.wait());
    QCOMPARE(app->context().settings.collection.PollRate, qint16(7));
    QVERIFY(RelayFixture::waitForDelayedStartup(*app));
}

// Runs both slots, the first once per data row; the result of qExec is added up in main.
int runConfigModeTests(int argc, char** argv) {
    TestConfigMode test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_configmode.moc"
