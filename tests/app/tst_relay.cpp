/*
 * End-to-end tests of the relay program, each built on a RelayFixture that holds a source
 * database, a target database, a settings file and a prompt that records the messages it is given.
 * A test writes its options with relay.set, then relay.create builds the application, and the test
 * calls loadAtStart and usually waits for the delayed start-up before it acts. A sample added to
 * the source is polled and written to the target's batch, reading and statistics tables. It also
 * shows up in the event box, the history grid and the batch-tag frame, and the tags the frame
 * shows reach the settings file on close. The helpers turn widgets and target rows into plain
 * strings and lists, so a failing QCOMPARE prints what the operator or the database would show.
 */
#include "RelayFixture.h"
#include "history/BatchHistory.h"
#include "settings/IniFile.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace tqc;

namespace {

// Filled with the batch id, this text must equal one whole line of the event box, so "Sample
// completed (Batch ID 7)" matches and a line with extra text does not.
const QString Completed = QStringLiteral("Sample completed (Batch ID %1)");

// Machine M1 makes product P1 ("Plain 85", type 1) with work order WO-7 on the night shift; the
// source's Weight column is relayed as item 101.
bool seedTarget(TargetFixture& target) {
    // The calls are chained with &&, so the first failed insert stops the seeding and returns
    // false, and the caller's QVERIFY2 then reports the fixture's error text.
    return target.addProductType(1, "Cigarette") && target.addProduct("P1", 1, 7, "Plain 85") &&
           target.addMachine({.kcMachine = "M1",
                              .kcProduct = "P1",
                              .kcUDF1 = "WO-7",
                              .kcUDF2 = "Night",
                              .kcProductType = 1,
                              .dtActivation = QDateTime::currentDateTime().addDays(-1)}) &&
           target.addInspItemLib(10, "Weight") && target.addInspItem(101, 10, 1, "0.000");
}

// Searches every descendant of the main window by objectName and returns null when none matches.
// The callers dereference the result directly, so each name passed must exist in the window.
template <typename Widget> Widget* child(Application& app, const char* name) {
    return app.window().findChild<Widget*>(QString::fromLatin1(name));
}

// "text (white)" or "text (grey)", as the operator sees a data-tag field.
QString fieldState(QLineEdit* field) {
    // The field's Base palette colour tells an editable field from a locked one. Any colour other
    // than the two expected ones is reported as its "#rrggbb" name, so an unexpected shade still
    // shows up in the comparison.
    const QColor base = field->palette().color(QPalette::Base);
    const QString colour = base == QColor(255, 255, 255)   ? QStringLiteral("white")
                           : base == QColor(224, 224, 224) ? QStringLiteral("grey")
                                                           : base.name();
    return field->text() + QStringLiteral(" (") + colour + u')';
}

QString buttonState(QPushButton* button) {
    // Hidden is tested first, so a hidden button reads "hidden" whether or not it is enabled.
    // isHidden reflects an explicit hide, not the visibility of its parents.
    if (button->isHidden())
        return QStringLiteral("hidden");
    return button->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled");
}

QList<QVariantList> targetRows(RelayFixture& relay, const QString& sql) {
    QList<QVariantList> rows;
    // Each record becomes a list of its column values in select order, so tests can compare whole
    // rows with brace-initialised lists.
    const auto read = relay.target.db().query(sql);
    if (!read)
        return {{QString(QStringLiteral("read failed: ") + relay.target.db().firstErrorText())}};
    for (const QSqlRecord& record : *read) {
        QVariantList row;
        for (int column = 0; column < record.count(); ++column)
            row << record.value(column);
        rows << row;
    }
    return rows;
}

} // namespace

class TestRelay : public QObject {
    Q_OBJECT
private slots:
    void sampleIsRelayedOnceAndShown();
    void aChangedItemCodeNamesItsOwnItemInTheAudit();
    void eventBoxShownOnlyWithADisplay_data();
    void eventBoxShownOnlyWithADisplay();
    void batchTagFrameFollowsTheOptions_data();
    void batchTagFrameFollowsTheOptions();
    void closeDuringTheBootDelayKeepsTheStoredTags();
    void confirmedSelectionsReachTheTagsTheFileAndTheMachine();
    void theWindowKeepsEveryCaptionWholeAtItsMinimum();
};

// The whole road of one KC sample through the running program: scan, reading, save, history.
void TestRelay::sampleIsRelayedOnceAndShown() {
    // The "KC" fixture provides a source whose samples carry a Machine field, which addKcSample
    // fills below.
    RelayFixture relay(QStringLiteral("KC"));
    QVERIFY2(relay.isReady() && seedTarget(relay.target), qPrintable(relay.error()));
    // Mapping row 1 relays the source's Weight column under item library 10, which seedTarget
    // paired with item 101; MachineField takes the machine from the sample itself.
    relay.set("Data Mapping", "MachineField", "Machine");
    relay.set("Data Mapping", "1Active", "-1");
    relay.set("Data Mapping", "1Field", "Weight");
    relay.set("Data Mapping", "1Item", "10");
    relay.set("Data Collection", "PollRate", "1");
    // The second readiness check catches a failed settings write before the application reads the
    // file.
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));

    auto app = relay.create();
    auto* eventBox = child<QPlainTextEdit>(*app, "txtEvent");
    QStringList shown; // every text the event box has shown, in turn
    // The connection is made before loadAtStart, so every text from the start on is recorded,
    // including lines that a later update replaces.
    connect(eventBox, &QPlainTextEdit::textChanged, this,
            [&shown, eventBox] { shown << eventBox->toPlainText(); });
    QVERIFY(app->loadAtStart({}));
    QVERIFY(RelayFixture::waitForDelayedStartup(*app));
    QVERIFY(app->collection().collectionOn());

    // Whole seconds, five in the past: the stored batch date is compared below as "yyyy-MM-dd
    // HH:mm:ss" text, which holds no fractions.
    const QDateTime sampleTime =
        QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 5);
    // Sample 501 on machine M1 with three Weight readings (0.71, 0.73, 0.72), which should become
    // one batch with three values.
    QVERIFY2(relay.source.addKcSample(501, sampleTime, {{"Machine", "M1"}},
                                      {{{"Weight", 0.71}}, {{"Weight", 0.73}}, {{"Weight", 0.72}}}),
             qPrintable(relay.source.error()));

    // Gives the index of the first recorded text that contains "Sample completed", or -1 while
    // none has appeared yet.
    const auto completedAt = [&shown] {
        for (qsizetype at = 0; at < shown.size(); ++at)
            if (shown.at(at).contains(QStringLiteral("Sample completed")))
                return at;
        return qsizetype(-1);
    };
    // Polls for up to 30000 ms while the event loop runs, so the collection timer can scan and
    // relay the sample.
    QTRY_VERIFY_WITH_TIMEOUT(completedAt() >= 0, 30000);

    const QList<QVariantList> batches =
        targetRows(relay, "SELECT kcInspBatch, dtBatchDate, kcMachine, kcProduct, kcDevice, "
                          "kcUDF1, kcUDF2, intSourceID, intBatchSize FROM xdatInspBatch");
    QCOMPARE(batches.size(), 1);
    // The batch key is made by the target, so it is read back here and used in the expectations
    // that follow.
    const qint64 batchId = batches[0][0].toLongLong();
    // DEV1 comes from the fixture's device. WO-7 and Night are machine M1's defaults from
    // seedTarget, 501 is the source sample number, and 3 is the count of readings.
    QCOMPARE(batches[0].mid(1), (QVariantList{sampleTime.toString("yyyy-MM-dd HH:mm:ss"), "M1",
                                              "P1", "DEV1", "WO-7", "Night", 501, 3}));
    // Figures rounded to six places in SQL, so the comparison does not hang on the last bit.
    QCOMPARE(targetRows(relay, "SELECT kcInspBatch, kcInspItem, InspCounter, ROUND(InspValue, 6) "
                               "FROM xdatInspBatchIndv ORDER BY InspCounter"),
             (QList<QVariantList>{
                 {batchId, 101, 1, 0.71}, {batchId, 101, 2, 0.73}, {batchId, 101, 3, 0.72}}));
    // Worked figures: the mean is (0.71+0.73+0.72)/3 = 0.72. The deviations -0.01, 0.01 and 0 give
    // squares summing to 0.0002, and dividing by n-1 = 2 gives 0.0001, whose root is 0.01.
    // Dividing by n instead would give about 0.008165.
    QCOMPARE(targetRows(relay, "SELECT kcInspBatch, kcInspItem, ROUND(Minimum, 6), "
                               "ROUND(Maximum, 6), ROUND(Mean, 6), ROUND(SD, 6), intSize "
                               "FROM xdatInspBatchStat"),
             (QList<QVariantList>{{batchId, 101, 0.71, 0.73, 0.72, 0.01, 3}}));

    // Taken from the text at the moment of completion, so "Processing new batch" has to appear on
    // an earlier line than the completion line carrying this batch id.
    const QStringList lines = shown.at(completedAt()).split(u'\n');
    const qsizetype processing = lines.indexOf(QStringLiteral("Processing new batch"));
    QVERIFY2(processing >= 0 && processing < lines.indexOf(Completed.arg(batchId)),
             qPrintable(lines.join(u'|')));

    QTableView* grid = app->window().historyGrid();
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->model()->index(0, BatchHistory::BatchId).data().toLongLong(), batchId);
    QCOMPARE(grid->model()->index(0, BatchHistory::SourceId).data().toInt(), 501);
    // Activating a cell of the single history row makes the window inform the operator of that
    // row's source sample number.
    emit grid->activated(grid->model()->index(0, BatchHistory::Product));
    QCOMPARE(relay.prompt.informed.value(0),
             QStringLiteral("Source db batch identifier (SampleNumber): 501"));
    // The last-sample label uses the same date text as the history grid.
    QCOMPARE(child<QLabel>(*app, "lblLastSample")->text(), historyDateText(sampleTime));

    // The sample's machine brought its defaults into the frame; the Machine field stays as it was.
    const BatchTagWidgets& tags = app->window().batchTags();
    QCOMPARE(tags.txtMachine->text(), QStringLiteral("Supplied by Source"));
    QCOMPARE(tags.txtProduct->text(), QStringLiteral("P1"));
    QCOMPARE(tags.lblProductDesc->text(), QStringLiteral("Plain 85"));
    QCOMPARE(tags.txtUDF1->text(), QStringLiteral("WO-7"));
    QCOMPARE(tags.txtUDF2->text(), QStringLiteral("Night"));

    // Later scans find the sample relayed already.
    const qsizetype seenUpTo = shown.size();
    QTRY_VERIFY_WITH_TIMEOUT(shown.mid(seenUpTo).join(u'\n').contains("No samples detected"),
                             30000);
    // Counts stay at one batch and three readings after the later scans, so sample 501 is not
    // relayed a second time.
    QCOMPARE(targetRows(relay, "SELECT COUNT(*) FROM xdatInspBatch"), (QList<QVariantList>{{1}}));
    QCOMPARE(targetRows(relay, "SELECT COUNT(*) FROM xdatInspBatchIndv"),
             (QList<QVariantList>{{3}}));
    QCOMPARE(grid->model()->rowCount(), 1);

    // The close keeps the data tags the frame shows for the next start.
    QVERIFY(app->window().close());
    // The two tags that came from machine M1's defaults must be in the settings file after the
    // close; "(missing)" is what readIniValue returns when a key is absent.
    for (const auto& [key, value] : {std::pair{"Product", "P1"}, {"UDF1", "WO-7"}})
        QCOMPARE(readIniValue(relay.settingsPath(), "Batch Settings", key, "(missing)"),
                 QString::fromLatin1(value));
}

// Validation deletes every sample here; between the two, the mapping row's item code changes in
// the options. The second audit row names the item of the new code, not the first one's.
void TestRelay::aChangedItemCodeNamesItsOwnItemInTheAudit() {
    RelayFixture relay(QStringLiteral("KC"));
    QVERIFY2(relay.isReady() && seedTarget(relay.target), qPrintable(relay.error()));
    // Two more item libraries, 20 and 21, with items 201 "Rod weight" and 211 "Tip weight". The
    // audit text names the item through these descriptions.
    QVERIFY(relay.target.addInspItemLib(20) &&
            relay.target.addInspItem(201, 20, 1, "0.000", "Rod weight") &&
            relay.target.addInspItemLib(21) &&
            relay.target.addInspItem(211, 21, 1, "0.000", "Tip weight"));
    relay.set("Data Mapping", "MachineField", "Machine");
    relay.set("Data Mapping", "1Active", "-1");
    relay.set("Data Mapping", "1Field", "Weight");
    relay.set("Data Mapping", "1Item", "20");
    // With MaxH at 0.5, each single reading below (0.71, then 0.72) is above the limit, so both
    // samples fail validation and each leaves one audit row.
    relay.set("Data Mapping", "1MaxH", "0.5");
    relay.set("Data Mapping", "ValidationMode", "1");
    relay.set("Data Collection", "PollRate", "1");
    auto app = relay.create();
    QVERIFY(app->loadAtStart({}));
    QVERIFY(RelayFixture::waitForDelayedStartup(*app));

    // Reads the details of audit rows tied to a batch, oldest first, with the batch key breaking
    // ties within the same second.
    const auto auditRows = [&relay] {
        QStringList details;
        for (const QVariantList& row :
             targetRows(relay, "SELECT strDetails FROM xlogStartup WHERE kcInspBatch IS NOT NULL "
                               "ORDER BY dtDateTime, kcInspBatch"))
            details << row.value(0).toString();
        return details;
    };
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    QVERIFY2(
        relay.source.addKcSample(501, now.addSecs(-20), {{"Machine", "M1"}}, {{{"Weight", 0.71}}}),
        qPrintable(relay.source.error()));
    // Waits for the first sample's audit row before the mapping is changed, so that row is certain
    // to be written under item code 20.
    QTRY_COMPARE_WITH_TIMEOUT(auditRows().size(), 1, 30000);

    relay.set("Data Mapping", "1Item", "21");
    // The spy exists before optionsSaved is called, so settingsApplied is caught even if it is
    // emitted before the wait begins.
    QSignalSpy reread(&app->startup(), &StartupSequence::settingsApplied);
    app->startup().optionsSaved(app->context().settings.misc);
    QTRY_VERIFY_WITH_TIMEOUT(!reread.isEmpty(), 30000);
    // The second sample is ten seconds newer than the first and is added only after the changed
    // settings have been applied.
    QVERIFY2(
        relay.source.addKcSample(502, now.addSecs(-10), {{"Machine", "M1"}}, {{{"Weight", 0.72}}}),
        qPrintable(relay.source.error()));
    QTRY_COMPARE_WITH_TIMEOUT(auditRows().size(), 2, 30000);

    const QStringList details = auditRows();
    // Each row must end with its own item's description and the broken limit: the first names item
    // 201 under code 20, the second item 211 under code 21.
    QVERIFY2(details.at(0).endsWith(" Rod weight(Max > 0.5)"), qPrintable(details.at(0)));
    QVERIFY2(details.at(1).endsWith(" Tip weight(Max > 0.5)"), qPrintable(details.at(1)));
}

void TestRelay::eventBoxShownOnlyWithADisplay_data() {
    // With a display, the three lines appear joined by newlines; headless, the event box stays
    // empty.
    QTest::addColumn<bool>("headless");
    QTest::addColumn<QString>("shown");
    QTest::newRow("window") << false << "Data collection started\n10:00:00\nNo samples detected";
    QTest::newRow("headless: no text laid out") << true << "";
}

void TestRelay::eventBoxShownOnlyWithADisplay() {
    QFETCH(bool, headless);
    QFETCH(QString, shown);
    RelayFixture relay;
    relay.headless = headless;
    auto app = relay.create();
    // setEventLines replaces the lines and appendEventLine adds one, so the expected text is
    // exactly these three in order.
    app->context().events.setEventLines({"Data collection started", "10:00:00"});
    app->context().events.appendEventLine("No samples detected");
    QCOMPARE(child<QPlainTextEdit>(*app, "txtEvent")->toPlainText(), shown);
}

void TestRelay::batchTagFrameFollowsTheOptions_data() {
    // Each entry is split at its '=' into a "Data Mapping" key and a value below.
    QTest::addColumn<QStringList>("options");  // "Data Mapping" keys, "key=value"
    QTest::addColumn<QStringList>("expected"); // Machine and its Select, Product, description,
                                               // UDF1 and its Select
    QTest::newRow("machine from the source")
        << QStringList{"MachineOption=0"}
        << QStringList{"Supplied by Source (grey)", "hidden",      "P1 (grey)",
                       "description shown",         "WO-7 (grey)", "hidden"};
    // The machine is locked and shows M1 from the settings, with its Select button disabled. The
    // product is supplied by the source, so its description is hidden. With defaults overriding,
    // UDF1 keeps M1's WO-7 but stays white, and its Select button is enabled.
    QTest::newRow("locked machine, product from the source, defaults override")
        << QStringList{"MachineOption=1", "MachineLock=1", "ProductOption=0", "DefaultsOverride=1"}
        << QStringList{"M1 (grey)",          "disabled",     "Supplied by Source (grey)",
                       "description hidden", "WO-7 (white)", "enabled"};
}

// The delayed start-up shows the field rules of the options and the machine's defaults.
void TestRelay::batchTagFrameFollowsTheOptions() {
    QFETCH(QStringList, options);
    QFETCH(QStringList, expected);
    RelayFixture relay;
    QVERIFY2(relay.isReady() && seedTarget(relay.target), qPrintable(relay.error()));
    // Collection is off, so only the start-up shapes the frame. The stored machine M1 supplies the
    // defaults P1, Plain 85 and WO-7 that the expectations name.
    relay.set("Data Collection", "PollEnable", "0");
    relay.set("Batch Settings", "Machine", "M1");
    for (const QString& option : options)
        relay.set("Data Mapping", option.section(u'=', 0, 0), option.section(u'=', 1));
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));

    auto app = relay.create();
    QVERIFY(app->loadAtStart({}));
    app->window().show();
    QVERIFY(RelayFixture::waitForDelayedStartup(*app));

    const BatchTagWidgets& tags = app->window().batchTags();
    // The six states are read in the order the data rows list them, so one QCOMPARE shows every
    // difference at once.
    const QStringList shown{
        fieldState(tags.txtMachine),
        buttonState(child<QPushButton>(*app, "cmdMachine")),
        fieldState(tags.txtProduct),
        tags.lblProductDesc->isHidden() ? "description hidden" : "description shown",
        fieldState(tags.txtUDF1),
        buttonState(child<QPushButton>(*app, "cmdUDF1")),
    };
    QCOMPARE(shown, expected);
}

// Close arrives while the boot delay is still running, before the delayed start-up has filled the
// frame; the values stored in the file must come through unchanged.
void TestRelay::closeDuringTheBootDelayKeepsTheStoredTags() {
    RelayFixture relay("KC");
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    for (const auto& [key, value] :
         {std::pair{"Machine", "M1"}, {"Product", "P1"}, {"UDF1", "WO-7"}, {"UDF2", "Night"}})
        relay.set("Batch Settings", key, value);
    relay.set("Misc Settings", "DelayPoll", "600"); // the window still shows the start-up panel
    auto app = relay.create();
    QVERIFY(app->loadAtStart({}));

    QVERIFY(app->window().close());
    for (const auto& [key, value] :
         {std::pair{"Machine", "M1"}, {"Product", "P1"}, {"UDF1", "WO-7"}, {"UDF2", "Night"}})
        QCOMPARE(readIniValue(relay.settingsPath(), "Batch Settings", key, "(missing)"),
                 QString::fromLatin1(value));
}

void TestRelay::confirmedSelectionsReachTheTagsTheFileAndTheMachine() {
    RelayFixture relay;
    QVERIFY2(relay.isReady() && seedTarget(relay.target), qPrintable(relay.error()));
    // A second product and a machine of type 3 whose defaults are P2 and WO-9, used to tell a new
    // machine's defaults from M1's.
    QVERIFY(relay.target.addProduct("P2", 1, 7, "Menthol") &&
            relay.target.addMachine({.kcMachine = "M2",
                                     .kcMachineType = 3,
                                     .kcProduct = "P2",
                                     .kcUDF1 = "WO-9",
                                     .kcProductType = 1}));
    relay.set("Data Collection", "PollEnable", "0");
    relay.set("Batch Settings", "Machine", "M1");
    // With all four options set to 1, each tag is entered by selection rather than taken from the
    // source.
    for (const char* option : {"MachineOption", "ProductOption", "UDF1Option", "UDF2Option"})
        relay.set("Data Mapping", option, "1");
    auto app = relay.create();
    QVERIFY(app->loadAtStart({}));
    QVERIFY(RelayFixture::waitForDelayedStartup(*app));
    const BatchTagWidgets& tags = app->window().batchTags();

    // A new machine brings its own defaults.
    app->relay().applySelection(SelectionKind::Machine, "M2", "3", false);
    QCOMPARE(tags.txtMachine->text(), QString("M2"));
    QCOMPARE(tags.txtProduct->text(), QString("P2"));
    QCOMPARE(tags.lblProductDesc->text(), QString("Menthol"));
    QCOMPARE(tags.txtUDF1->text(), QString("WO-9"));
    // A UDF stored as the machine's default too; a product only as the current one.
    app->relay().applySelection(SelectionKind::UDF2, "Late", "", true);
    app->relay().applySelection(SelectionKind::Product, "P1", "1", false);
    QCOMPARE(tags.lblProductDesc->text(), QString("Plain 85"));

    // Each confirmed selection is written at once: the machine and its type, the product chosen
    // last, UDF1 from M2's defaults, and the UDF2 entered by hand.
    for (const auto& [key, value] : {std::pair{"Machine", "M2"},
                                     {"MachineType", "3"},
                                     {"Product", "P1"},
                                     {"UDF1", "WO-9"},
                                     {"UDF2", "Late"}})
        QCOMPARE(readIniValue(relay.settingsPath(), "Batch Settings", key, "(missing)"),
                 QString::fromLatin1(value));
    // M2's own row keeps P2 as its product, because the product was chosen only as the current
    // one, while kcUDF2 now holds Late.
    const auto machine = relay.target.db().query(
        "SELECT kcProduct, kcUDF2 FROM xlutMachine WHERE kcMachine = ?", {"M2"});
    QVERIFY(machine && machine->size() == 1);
    QCOMPARE(machine->first().value("kcProduct").toString(), QString("P2"));
    QCOMPARE(machine->first().value("kcUDF2").toString(), QString("Late"));
}

void TestRelay::theWindowKeepsEveryCaptionWholeAtItsMinimum() {
    RelayFixture relay("KC");
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    auto app = relay.create();
    QVERIFY(app->loadAtStart({}));
    MainWindow& window = app->window();
    window.show();
    // 320 by 240 is below the window's minimum, so the resize stops at the minimum size, which the
    // next check confirms.
    window.resize(320, 240);
    QCOMPARE(window.size(), window.minimumSize());
    // The minimum must fit a 1024 by 768 screen.
    QVERIFY(window.minimumSize().width() <= 1024 && window.minimumSize().height() <= 768);
    // Lets the layout settle at the new size before the widths are read.
    QCoreApplication::processEvents();
    // Every visible button, and every visible label with text other than the start-up panel, must
    // be at least as wide as its minimum size hint, so no caption is cut off.
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->isVisibleTo(&window))
            QVERIFY2(button->width() >= button->minimumSizeHint().width(),
                     qPrintable(button->objectName()));
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisibleTo(&window) && !label->text().isEmpty() &&
            label->objectName() != QLatin1String("pnlStartup"))
            QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(label->text()));
}

// Runs every slot of TestRelay, passing argc and argv so QtTest's command-line options apply.
int runRelayTests(int argc, char** argv) {
    TestRelay test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_relay.moc"
