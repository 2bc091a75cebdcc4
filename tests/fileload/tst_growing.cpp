#include "LoaderRig.h"
#include "ParsedRows.h"

#include <QtTest>

using namespace tqc;

namespace {

const QByteArray Stations = "[L1]\nDevice=QTM-7\nMK1=Maker One\n";
const QByteArray QtmHeader = "L1,MK1,2024-05-01 10:00,3,2\r\nGW,SL\r\n";

} // namespace

// Files that an instrument writes a piece at a time, pausing longer than the settling time
// between pieces: loaded whole once the last piece is in, never as a part of a line. A settled
// QTM file is a sample as it stands, whatever its number of value lines.
class TestGrowing : public QObject {
    Q_OBJECT
private slots:
    void aFileWrittenInPiecesIsLoadedWhole_data();
    void aFileWrittenInPiecesIsLoadedWhole();
    void aSettledQtmFileIsLoadedAsItStands_data();
    void aSettledQtmFileIsLoadedAsItStands();
    void aFileLeftIncompleteFailsAfterTheLimitAndIsOfferedAgainWhenItGrows();
};

void TestGrowing::aFileWrittenInPiecesIsLoadedWhole_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QStringList>("individuals");
    QTest::newRow("QTM, the header line in three")
        << "QTM"
        << QList<QByteArray>{"L1,MK1,", "2024-05-01 10:",
                             "00,3,2\r\nGW,SL\r\n0.91,84.0\r\n0.92,84.1\r\n0.93,84.2\r\n"}
        << QStringList{"1|1|0.91|84", "1|2|0.92|84.1", "1|3|0.93|84.2"};
    QTest::newRow("SNUS, a weight at a time")
        << "SNUS"
        << QList<QByteArray>{QByteArray(), "M1,P1,,01/05/2024 10:00,3", ",0.71", ",0.72", ",0.70",
                             ",20\r\n"}
        << QStringList{"1|1|0.71|20", "1|2|0.72|20", "1|3|0.7|20"};
}

void TestGrowing::aFileWrittenInPiecesIsLoadedWhole() {
    QFETCH(QString, layout);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QStringList, individuals);
    LoaderRig rig(layout);
    QVERIFY2(rig.source.isReady(), qPrintable(rig.source.error()));
    QVERIFY(rig.write(".", "TravenorQC.ini", Stations));
    rig.settings.incompleteLimitSeconds = 30; // shorter than the whole writing takes

    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QVERIFY(rig.append("active", "s.csv", pieces.at(i)));
        rig.clock.advance(10 * 1000); // settled: unchanged for longer than StableSeconds
        const LoadReport report = rig.loader.loadAllFiles(rig.settings);
        const bool last = i == pieces.size() - 1;
        QCOMPARE(report.loaded, last ? 1 : 0);
        QCOMPARE(report.incomplete, last ? 0 : 1);
        QCOMPARE(report.failed, 0);
        QCOMPARE(individualRows(rig.source.db(), layout), last ? individuals : QStringList{});
    }
    QCOMPARE(sampleRows(rig.source.db(), layout).size(), 1);
    QCOMPARE(rig.files("archive"), QStringList{"s.csv"});
    // The wait is said once, however many pieces follow.
    QCOMPARE(rig.lines().size(), 2);
    QVERIFY2(rig.lines().first().startsWith("Data file s.csv is not complete ("),
             qPrintable(rig.lines().first()));
    QCOMPARE(rig.lines().last(), QString("Data file loaded: s.csv"));
}

void TestGrowing::aSettledQtmFileIsLoadedAsItStands_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("individuals");
    const QByteArray header = "L1,MK1,2024-05-01 10:00,3,2";
    QTest::newRow("fewer value lines than its batch size") << QtmHeader + "0.91,84.0\r\n"
                                                           << QStringList{"1|1|0.91|84"};
    QTest::newRow("more value lines than its batch size")
        << QtmHeader + "0.91,84.0\r\n0.92,84.1\r\n0.93,84.2\r\n0.94,84.3\r\n"
        << QStringList{"1|1|0.91|84", "1|2|0.92|84.1", "1|3|0.93|84.2", "1|4|0.94|84.3"};
    QTest::newRow("column names, no value line") << QtmHeader << QStringList{};
    QTest::newRow("a header line only") << header + "\r\n" << QStringList{};
    QTest::newRow("a header line only, not ended") << header << QStringList{};
}

void TestGrowing::aSettledQtmFileIsLoadedAsItStands() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, individuals);
    LoaderRig rig("QTM");
    QVERIFY2(rig.source.isReady(), qPrintable(rig.source.error()));
    QVERIFY(rig.write(".", "TravenorQC.ini", Stations));
    QVERIFY(rig.append("active", "q.csv", bytes));

    // Still changing: it waits, as any file does.
    QCOMPARE(rig.loader.loadAllFiles(rig.settings).waiting, 1);
    QCOMPARE(sampleRows(rig.source.db(), "QTM"), QStringList{});

    rig.clock.advance(10 * 1000);
    const LoadReport report = rig.loader.loadAllFiles(rig.settings);
    QCOMPARE(report.loaded, 1);
    QCOMPARE(report.incomplete, 0);
    QCOMPARE(report.DeviceCode, std::optional<QString>("QTM-7"));
    QCOMPARE(sampleRows(rig.source.db(), "QTM"),
             QStringList{"QTM-7|Maker One|2024-05-01 10:00:00|3|2"});
    QCOMPARE(individualRows(rig.source.db(), "QTM"), individuals);
    QCOMPARE(rig.files("archive"), QStringList{"q.csv"});
}

void TestGrowing::aFileLeftIncompleteFailsAfterTheLimitAndIsOfferedAgainWhenItGrows() {
    LoaderRig rig("SNUS");
    rig.settings.PostLoadOption = 0; // the failed folder is then inside the active folder
    rig.settings.incompleteLimitSeconds = 60;
    QVERIFY(rig.append("active", "q.csv", "M1,P1,,01/05/2024 10:00,3,0.71"));

    rig.clock.advance(10 * 1000);
    QCOMPARE(rig.loader.loadAllFiles(rig.settings).incomplete, 1);
    rig.clock.advance(59 * 1000); // unchanged for 69 seconds, but watched for 59 only: not yet
    QCOMPARE(rig.loader.loadAllFiles(rig.settings).incomplete, 1);
    rig.clock.advance(1000);
    QCOMPARE(rig.loader.loadAllFiles(rig.settings).failed, 1);

    const QString kept = rig.path("active/failed", "q.csv");
    const QString reason = "The file is not complete (its line holds 6 of 9 fields) and has not "
                           "changed for 1 minute";
    QCOMPARE(rig.lines().last(), FileLoadLines::failed("q.csv", reason, kept));
    QCOMPARE(sampleRows(rig.source.db(), "SNUS"), QStringList{});
    rig.clock.advance(60 * 1000);
    QCOMPARE(rig.loader.loadAllFiles(rig.settings).failed, 0); // unchanged: stays kept

    // Its writer goes on (through the handle it holds, so into the kept file), and the relay is
    // restarted meanwhile: the note beside the kept file tells that it has changed since.
    QVERIFY(rig.append("active/failed", "q.csv", ",0.72,0.70,20\r\n"));
    DataFileLoader restarted(rig.source.db(), rig.events, rig.logs, rig.clock);
    QCOMPARE(restarted.loadAllFiles(rig.settings).waiting, 1);
    QCOMPARE(rig.lines().last(), FileLoadLines::offeredAgain(kept, "q.csv"));
    QCOMPARE(rig.files("active/failed"), QStringList{});
    rig.clock.advance(10 * 1000);
    QCOMPARE(restarted.loadAllFiles(rig.settings).loaded, 1);
    QCOMPARE(individualRows(rig.source.db(), "SNUS"),
             (QStringList{"1|1|0.71|20", "1|2|0.72|20", "1|3|0.7|20"}));
    QCOMPARE(rig.files("active"), QStringList{});
}

QTEST_GUILESS_MAIN(TestGrowing)
#include "tst_growing.moc"
