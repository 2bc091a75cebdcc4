/*
 * Runs the file-loading settings dialog on a settings file that init writes afresh in a temporary
 * folder: loading disabled, layout code QTM, post-load option 1. The dialog gets the file path, a
 * ScriptedPrompt and a callback that the tests count as rereads. In one test, loading is enabled
 * and a lower-case layout code is typed. OK must then inform once, keep the dialog open, put focus
 * back on the code box, skip the callback and leave the file unchanged. In the other, loading
 * stays disabled, so OK saves whatever was typed, writes every key and calls the callback once.
 */
#include "ScriptedPrompt.h"
#include "ui/FileLoadingSettingsDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace tqc;

// The settings dialog offscreen on a real settings file.
class TestFileLoadingDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void aLowerCaseLayoutCodeIsRefusedWithFocusOnIt();
    void disabledLoadingSavesAnythingAsTypedAndRereads();

private:
    QString readIni() const;

    // The folder lives as long as the test object; init truncates and rewrites the file so every
    // test starts from the same content.
    QTemporaryDir m_dir;
    QString m_ini;
};

void TestFileLoadingDialog::init() {
    m_ini = m_dir.filePath("TravenorQC.ini");
    QFile file(m_ini);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Data File Loading]\nEnabled=0\nLayoutCode=QTM\nPostLoadOption=1\n");
}

QString TestFileLoadingDialog::readIni() const {
    QFile file(m_ini);
    // Returns an empty string when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TestFileLoadingDialog::aLowerCaseLayoutCodeIsRefusedWithFocusOnIt() {
    ScriptedPrompt prompt;
    int rereads = 0;
    FileLoadingSettingsDialog dialog(m_ini, prompt, [&] { ++rereads; });
    dialog.show();
    // Waiting for the window to become active lets the later focus check mean something, since
    // keyboard focus is given only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* layoutCode = dialog.findChild<QLineEdit*>("txtLayoutCode");
    QCOMPARE(layoutCode->text(), QString("QTM"));
    QVERIFY(dialog.findChild<QRadioButton*>("optPostLoad1")->isChecked());
    dialog.findChild<QCheckBox*>("chkEnabled")->setChecked(true);
    layoutCode->setText("snus");
    // Focus moves to another box first, so the final hasFocus shows the dialog itself sent it back
    // to the layout code.
    dialog.findChild<QLineEdit*>("txtFileExtension")->setFocus();

    QTest::mouseClick(dialog.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);

    QCOMPARE(prompt.informed, QStringList{"File Layout Code Invalid."});
    QCOMPARE(prompt.titles, QStringList{"Travenor QC"});
    QVERIFY(layoutCode->hasFocus());
    QVERIFY(dialog.isVisible());
    QCOMPARE(rereads, 0);
    // The file still holds the old code, so the refused OK wrote nothing.
    QVERIFY(readIni().contains("LayoutCode=QTM\n"));
}

void TestFileLoadingDialog::disabledLoadingSavesAnythingAsTypedAndRereads() {
    ScriptedPrompt prompt;
    int rereads = 0;
    FileLoadingSettingsDialog dialog(m_ini, prompt, [&] { ++rereads; });
    dialog.findChild<QLineEdit*>("txtLayoutCode")->setText("snus");
    dialog.findChild<QLineEdit*>("txtActiveFolder")->setText(m_dir.filePath("nowhere"));
    // The folder does not exist and the code is lower case; with loading disabled, neither one
    // blocks the save.
    dialog.findChild<QRadioButton*>("optPostLoad0")->setChecked(true);

    QTest::mouseClick(dialog.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);

    QCOMPARE(prompt.informed, QStringList{});
    QCOMPARE(rereads, 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The whole file is rewritten with these keys in this order, empty values included.
    QCOMPARE(readIni(), "[Data File Loading]\nEnabled=0\nLayoutCode=snus\nPostLoadOption=0\n"
                        "FileExtension=\nActiveFolder=" +
                            m_dir.filePath("nowhere") + "\nArchiveFolder=\n");
}

QTEST_MAIN(TestFileLoadingDialog)
#include "tst_fileloadingdialog.moc"
