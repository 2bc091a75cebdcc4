/*
 * Qt Test cases for the system message window and the about box. They check the titles and labels
 * by object name, and that the message closes itself after its interval, shows its Close button
 * only on request and is accepted by it.
 */
#include "ui/AboutBox.h"
#include "ui/SystemMessageWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace tqc;

class TestUi : public QObject {
    Q_OBJECT
private slots:
    void systemMessageClosesItselfAfterTheInterval();
    void systemMessageCloseButton_data();
    void systemMessageCloseButton();
    void aboutBoxShowsTitleAndVersion();
};

void TestUi::systemMessageClosesItselfAfterTheInterval() {
    QString shown;
    // showSystemMessage blocks in a modal loop. This zero timer fires inside it and records the
    // label text while the window is open; it does not close the window, which must close itself.
    QTimer::singleShot(0, this, [&shown] {
        if (QWidget* window = QApplication::activeModalWidget())
            shown = window->findChild<QLabel*>(QStringLiteral("pnlMessage"))->text();
    });
    // Returns only once the window has closed itself.
    showSystemMessage(nullptr, QStringLiteral("Travenor QC is already running."), true, 50, true);
    QCOMPARE(shown, QStringLiteral("Travenor QC is already running."));
}

void TestUi::systemMessageCloseButton_data() {
    QTest::addColumn<bool>("showCloseButton");
    QTest::newRow("with Close") << true;
    QTest::newRow("without Close") << false;
}

void TestUi::systemMessageCloseButton() {
    QFETCH(bool, showCloseButton);
    SystemMessageWindow window;
    // The interval is 10000 against 50 above, so the window is still open while it is checked.
    window.setMessage(QStringLiteral("Message text"), false, 10000, showCloseButton);
    window.show();
    auto* close = window.findChild<QPushButton*>(QStringLiteral("cmdClose"));
    QCOMPARE(close->isVisible(), showCloseButton);
    QCOMPARE(window.windowTitle(), QStringLiteral(" Travenor QC  -  System Message"));
    // Without the button there is nothing to click.
    if (!showCloseButton)
        return;
    // Close hides the window and accepts it.
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Accepted));
}

void TestUi::aboutBoxShowsTitleAndVersion() {
    AboutBox about;
    QCOMPARE(about.windowTitle(), QStringLiteral("About Travenor QC"));
    QCOMPARE(about.findChild<QLabel*>(QStringLiteral("lblTitle"))->text(),
             QStringLiteral("Travenor QC"));
    // The expected label is built from the TQC_VERSION_* macros, so it follows whatever version
    // the build defines.
    QCOMPARE(about.findChild<QLabel*>(QStringLiteral("lblVersion"))->text(),
             QStringLiteral("Version %1.%2.%3")
                 .arg(TQC_VERSION_MAJOR)
                 .arg(TQC_VERSION_MINOR)
                 .arg(TQC_VERSION_PATCH));
    about.show();
    QTest::mouseClick(about.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    QVERIFY(!about.isVisible());
}

QTEST_MAIN(TestUi)
#include "tst_ui.moc"
