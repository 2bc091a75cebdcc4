/*
 * Table-driven check of isIgnorableQtRemark: each row pairs a message type and its text with
 * whether the filter drops it.
 */
#include "platform/QtRemarkFilter.h"

#include <QtTest>

using namespace tqc;

// Only Qt's own remarks are dropped; the relay's lines and every real warning stay.
class TestQtRemarkFilter : public QObject {
    Q_OBJECT
private slots:
    void onlyKnownRemarksAreDropped_data();
    void onlyKnownRemarksAreDropped();
};

void TestQtRemarkFilter::onlyKnownRemarksAreDropped_data() {
    QTest::addColumn<QtMsgType>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("no runtime folder")
        << QtWarningMsg << "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp'" << true;
    QTest::newRow("offscreen size hints")
        << QtWarningMsg << "This plugin does not support propagateSizeHints()" << true;
    // With the driver's own line break, which made a blank line after each.
    QTest::newRow("statement of a lost connection")
        << QtWarningMsg << "Unable to free statement: no connection to the server\n"
        << true;
    // A warning from the same driver is kept, so the filter matches known texts, not their origin.
    QTest::newRow("another driver warning")
        << QtWarningMsg << "QPSQLDriver::open: connection refused" << false;
    // The text is one the filter drops as a warning, so the message type is checked as well as the
    // text.
    QTest::newRow("a critical message is never dropped")
        << QtCriticalMsg << "Unable to free statement: no connection to the server\n"
        << false;
}

void TestQtRemarkFilter::onlyKnownRemarksAreDropped() {
    QFETCH(QtMsgType, type);
    QFETCH(QString, text);
    QFETCH(bool, dropped);
    QCOMPARE(isIgnorableQtRemark(type, text), dropped);
}

QTEST_GUILESS_MAIN(TestQtRemarkFilter)
#include "tst_qtremarkfilter.moc"
