/*
 * Qt Test cases that drive SelectionDialog over a database built by TargetFixture, and read back
 * what it tells the user through m_prompt. init seeds machine type 1 with machines M1 and M2, type
 * 2 with K1, and product P3 of type 3, then builds SelectionQueries over that database. Each test
 * opens a dialog through open and checks its title, type combo, list and setting, or clicks
 * through the OK path.
 */
#include "ScriptedPrompt.h"
#include "TargetFixture.h"
#include "control/SelectionQueries.h"
#include "ui/SelectionDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace tqc;

class TestSelectionDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void machineFallsBackToTheFirstType();
    void defaultBoxFollowsTheSwitch_data();
    void defaultBoxFollowsTheSwitch();
    void blankSettingIsRefusedAndANewUdfAccepted();

private:
    std::unique_ptr<SelectionDialog> open(SelectionKind kind, const QString& current,
                                          const QString& type, bool defaultsSwitch);

    std::unique_ptr<TargetFixture> m_target;
    std::unique_ptr<SelectionQueries> m_queries;
    ScriptedPrompt m_prompt;
};

void TestSelectionDialog::init() {
    m_target = std::make_unique<TargetFixture>();
    QVERIFY2(m_target->isReady(), qPrintable(m_target->error()));
    QVERIFY(m_target->addMachineType(1, "Maker") && m_target->addMachineType(2, "Packer"));
    QVERIFY(m_target->addMachine({.kcMachine = "M1", .kcMachineType = 1}));
    QVERIFY(m_target->addMachine({.kcMachine = "M2", .kcMachineType = 1}));
    QVERIFY(m_target->addMachine({.kcMachine = "K1", .kcMachineType = 2}));
    QVERIFY(m_target->addProductType(3, "Plain") && m_target->addProduct("P3", 3));
    m_queries = std::make_unique<SelectionQueries>(m_target->db());
    // The test object lives across all tests, so the prompt's recorded texts are cleared here to
    // keep one test's messages out of the next.
    m_prompt = {};
}

void TestSelectionDialog::cleanup() {
    // m_queries was built over m_target's database, so it is released before the fixture that owns
    // that connection.
    m_queries.reset();
    m_target.reset();
}

std::unique_ptr<SelectionDialog> TestSelectionDialog::open(SelectionKind kind,
                                                           const QString& current,
                                                           const QString& type,
                                                           bool defaultsSwitch) {
    // The dialog keeps using m_queries and m_prompt, so both must outlive it; each test holds the
    // dialog in a local that goes before cleanup runs.
    auto dialog = std::make_unique<SelectionDialog>(kind, *m_queries, current, type, defaultsSwitch,
                                                    m_prompt);
    // Shown so that isVisible checks reflect the dialog's own hiding of controls; a widget that
    // was never shown always reports false.
    dialog->show();
    return dialog;
}

void TestSelectionDialog::machineFallsBackToTheFirstType() {
    // Type "9" matches no seeded machine type, so the dialog takes the first type, code "1",
    // listing M1 and M2; M2 belongs to it and stays the setting. The switch is on, yet the default
    // box stays hidden for machines.
    const auto dialog = open(SelectionKind::Machine, "M2", "9", true);
    QCOMPARE(dialog->windowTitle(), QStringLiteral(" Machine Selection"));
    QCOMPARE(dialog->typeCode(), QStringLiteral("1"));
    QCOMPARE(dialog->findChild<QTreeWidget*>("pvlSelect")->topLevelItemCount(), 2);
    QCOMPARE(dialog->setting(), QStringLiteral("M2"));
    QVERIFY(!dialog->findChild<QCheckBox*>("chkDefault")->isVisible());
    QVERIFY(!dialog->saveAsMachineDefault());
    // Another type lists its own machines; the current one is gone, so the first is taken.
    dialog->findChild<QComboBox*>("pvcType")->setCurrentIndex(1);
    QCOMPARE(dialog->typeCode(), QStringLiteral("2"));
    QCOMPARE(dialog->setting(), QStringLiteral("K1"));
}

void TestSelectionDialog::defaultBoxFollowsTheSwitch_data() {
    QTest::addColumn<bool>("defaultsSwitch");
    // For products the switch both enables the default box and ticks it; when the switch is off
    // the box is still shown.
    QTest::newRow("switch on: enabled and ticked") << true;
    QTest::newRow("switch off: shown, cannot be ticked") << false;
}

void TestSelectionDialog::defaultBoxFollowsTheSwitch() {
    QFETCH(bool, defaultsSwitch);
    // P3 and its type 3 were both seeded in init, so P3 is found and kept as the setting.
    const auto dialog = open(SelectionKind::Product, "P3", "3", defaultsSwitch);
    auto* box = dialog->findChild<QCheckBox*>("chkDefault");
    QVERIFY(box->isVisible());
    QCOMPARE(box->isEnabled(), defaultsSwitch);
    QCOMPARE(box->isChecked(), defaultsSwitch);
    QCOMPARE(dialog->saveAsMachineDefault(), defaultsSwitch);
    QCOMPARE(dialog->setting(), QStringLiteral("P3"));
}

void TestSelectionDialog::blankSettingIsRefusedAndANewUdfAccepted() {
    // UDF1 opens with no current value and no type: no type combo and an empty list.
    const auto dialog = open(SelectionKind::UDF1, "", "", false);
    QCOMPARE(dialog->windowTitle(), QStringLiteral(" Work Order Selection"));
    QVERIFY(!dialog->findChild<QComboBox*>("pvcType")->isVisible());
    QCOMPARE(dialog->findChild<QTreeWidget*>("pvlSelect")->topLevelItemCount(), 0);
    auto* ok = dialog->findChild<QPushButton*>("cmdOK");
    // OK with a blank setting informs exactly once and leaves the dialog open.
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(m_prompt.informed, QStringList{"Setting cannot be blank"});
    QVERIFY(dialog->isVisible());

    // A value found in no list is still accepted once typed, and becomes the setting.
    QTest::keyClicks(dialog->findChild<QLineEdit*>("txtSetting"), "WO-9");
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->setting(), QStringLiteral("WO-9"));
}

// QTEST_MAIN runs every private slot; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TestSelectionDialog)
#include "tst_selectiondialog.moc"
