/*
 * Tests the options dialog against a settings file in a temporary folder, set up by OptionsRig.
 * Unless a test writes a TargetFixture's path, the rig points the target database at a file that
 * does not exist. OptionsRig::open builds an OptionsForm from the file and the dialog on it, with
 * the rig's Connections, ScriptedPrompt and configuration flag. Modal assignment dialogs are
 * driven through whenModal, which queues its action before the click that opens them. pageOf and
 * showPageOf find a control's page in the stacked widget and bring it forward through the tab bar,
 * so visibility and layout can be checked page by page.
 */
#include "ScriptedPrompt.h"
#include "SourceFixture.h"
#include "TargetFixture.h"
#include "db/Connections.h"
#include "log/DiagnosticLogs.h"
#include "log/EventBox.h"
#include "platform/Clock.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "ui/AssignmentDialog.h"
#include "ui/OptionsDialog.h"
#include "ui/ScreenFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

using namespace tqc;

namespace {

// Acts on the modal dialog that the next statement opens, once it is shown.
void whenModal(std::function<void(QWidget*)> act) {
    // A zero-delay timer runs on the next event-loop pass. When the next statement blocks inside a
    // modal dialog, that pass happens within it, so activeModalWidget returns the new dialog. A
    // QVERIFY failure returns only from this lambda.
    QTimer::singleShot(0, qApp, [act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        act(modal);
    });
}

// Picks the row whose first column is `code` in an open assignment dialog and applies it.
void pickAndApply(QWidget* dialog, const QString& code) {
    auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("lstAssign"));
    // Matches column 0 exactly. An empty code matches a row whose first column is empty, and a
    // missing match fails the test before anything is clicked.
    const QList<QTreeWidgetItem*> found = list->findItems(code, Qt::MatchExactly, 0);
    QVERIFY(!found.isEmpty());
    list->setCurrentItem(found.first());
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdApply")), Qt::LeftButton);
}

// The index of the page that holds `control`.
int pageOf(QWidget* dialog, const QWidget* control) {
    auto* pages = dialog->findChild<QStackedWidget*>(QStringLiteral("pnlFrames"));
    // Returns -1 when no page holds the control; callers pass the result straight on, so every
    // checked control must sit on a page.
    for (int index = 0; index < pages->count(); ++index)
        if (pages->widget(index)->isAncestorOf(control))
            return index;
    return -1;
}

// Brings the page that holds `control` forward, as a click on its tab does.
void showPageOf(QWidget* dialog, const QWidget* control) {
    dialog->findChild<QTabBar*>(QStringLiteral("tabPages"))
        ->setCurrentIndex(pageOf(dialog, control));
    // Processing events lets the page switch and its layout settle before sizes, scroll ranges or
    // visibility are read.
    QApplication::processEvents();
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    // A file that cannot be read gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A settings file in a temporary folder, and what the dialog needs around it.
struct OptionsRig {
    OptionsRig() {
        // dir is declared before ini, so it exists when the path is built. The target path then
        // points at a file in the folder that is never created, so tests that need a target
        // database must overwrite dbAdvFile.
        ini = settingsFilePath(dir.path());
        set("Connections", "dbAdvFile", dir.filePath(QStringLiteral("missing.db")));
    }
    void set(const char* section, const char* key, const QString& value) {
        // Values must be written before open, because the form reads the file only when open
        // builds it.
        QVERIFY(writeIniValue(ini, QLatin1String(section), QLatin1String(key), value, prompt));
    }
    std::unique_ptr<OptionsDialog> open(bool configMode = false) {
        // Each open replaces the form. Tests declare the rig before the dialog, so the dialog is
        // destroyed first while the form, connections and prompt it was given still exist.
        form = std::make_unique<OptionsForm>(ini);
        auto dialog = std::make_unique<OptionsDialog>(*form, connections, prompt, configMode);
        dialog->show();
        return dialog;
    }
    template <typename W> static W* child(QWidget* dialog, const char* name) {
        W* widget = dialog->findChild<W*>(QLatin1String(name));
        // Q_ASSERT checks only in debug builds; elsewhere a wrong name gives null to the caller.
        Q_ASSERT(widget);
        return widget;
    }

    QTemporaryDir dir;
    QString ini;
    ScriptedPrompt prompt;
    Settings settings;
    EventBox events;
    DiagnosticLogs logs{systemClock()};
    // Members are built in declaration order, so settings, events, logs and prompt already exist
    // when connections is constructed from them.
    Connections connections{settings, events, logs, prompt};
    std::unique_ptr<OptionsForm> form;
};

} // namespace

class TestOptionsDialog : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheFileAndItsTitle();
    void lockEditingGreysTheAssignedBoxes();
    void connectionOptionsShowTheirBoxes_data();
    void connectionOptionsShowTheirBoxes();
    void serverBoxesShowTheFormsOfTheirKind_data();
    void serverBoxesShowTheFormsOfTheirKind();
    void typingALetterEmptiesTheItemCode();
    void secretsAreNotShown();
    void applyWithAnUnreachableTargetSavesNothing();
    void applySavesTheScreenAndCloses();
    void sourceTypeAssignmentSetsTheMachineColumn_data();
    void sourceTypeAssignmentSetsTheMachineColumn();
    void measurementAssignmentPreselectsAndClears();
    void assignmentsNeedTheTargetDatabase();
    void sourceTestNeedsAKnownType();
    void resetFreesTheRelaysOwnSource();
    void fitsASmallScreenAndShowsAllOnALargeOne();
    void framesStandOnTheirPages();
    void aShortPageDoesNotScrollForALongOne();
};

void TestOptionsDialog::opensWithTheFileAndItsTitle() {
    OptionsRig rig;
    TargetFixture target;
    QVERIFY2(target.isReady(), qPrintable(target.error()));
    // Library item 10 carries the name "Weight", which the empty description of row 1 is expected
    // to pick up.
    QVERIFY(target.addInspItemLib(10, "Weight"));
    rig.set("Connections", "dbAdvFile", target.spec().databaseName);
    rig.set("Data Mapping", "1Item", "10");
    rig.set("Data Mapping", "2Item", "10");
    rig.set("Data Mapping", "2Desc", "own text");
    rig.set("Data Collection", "PollRate", "17");
    // With polling disabled in the file, the poll-rate box opens showing 17 but greyed.
    rig.set("Data Collection", "PollEnable", "0");
    auto dialog = rig.open();
    QCOMPARE(dialog->windowTitle(), QStringLiteral(" Travenor QC Options"));
    QCOMPARE(OptionsRig::child<QSpinBox>(dialog.get(), "txtPollRate")->value(), 17);
    QVERIFY(!OptionsRig::child<QSpinBox>(dialog.get(), "txtPollRate")->isEnabled());
    // An empty description comes from the item library; a written one stays.
    QCOMPARE(OptionsRig::child<QLineEdit>(dialog.get(), "txt1Desc")->text(), "Weight");
    QCOMPARE(OptionsRig::child<QLineEdit>(dialog.get(), "txt2Desc")->text(), "own text");
    // The description column's heading as the operators know it.
    QStringList headings;
    for (const QLabel* label :
         OptionsRig::child<QWidget>(dialog.get(), "fraMappings")->findChildren<QLabel*>())
        headings << label->text();
    QVERIFY(headings.contains("Descirption"));
    // Monitor works only while data-file loading is enabled.
    QVERIFY(!OptionsRig::child<QPushButton>(dialog.get(), "cmdFileMonitor")->isEnabled());
}

void TestOptionsDialog::lockEditingGreysTheAssignedBoxes() {
    OptionsRig rig;
    auto dialog = rig.open();
    auto* lock = OptionsRig::child<QCheckBox>(dialog.get(), "chkLockEditing");
    const QStringList locked{"txtDeviceCode", "txtSourceType", "txtMachineField",
                             "txt1Field",     "txt3Item",      "txt6Desc"};
    // Both states are tried in turn, so locking must also undo itself: boxes become editable again
    // and go back to the application palette.
    for (const bool on : {true, false}) {
        lock->setChecked(on);
        for (const QString& name : locked) {
            auto* box = dialog->findChild<QLineEdit*>(name);
            QVERIFY2(box, qPrintable(name));
            QCOMPARE(box->isReadOnly(), on);
            QCOMPARE(box->palette().color(QPalette::Base),
                     on ? QColor(0xEE, 0xEE, 0xEE) : QApplication::palette().color(QPalette::Base));
        }
        // Conversions and limits are never locked.
        QVERIFY(!OptionsRig::child<QLineEdit>(dialog.get(), "txt1Conv")->isReadOnly());
    }
}

void TestOptionsDialog::connectionOptionsShowTheirBoxes_data() {
    QTest::addColumn<QString>("targetOption");
    QTest::addColumn<QString>("sourceOption");
    QTest::newRow("files") << "0"
                           << "0";
    QTest::newRow("servers") << "1"
                             << "1";
    // Only "1" counts as a server, so a target option of 7 shows the file boxes, while the source
    // option 1 shows the server box.
    QTest::newRow("any other value is a file") << "7"
                                               << "1";
}

void TestOptionsDialog::connectionOptionsShowTheirBoxes() {
    QFETCH(QString, targetOption);
    QFETCH(QString, sourceOption);
    OptionsRig rig;
    rig.set("Connections", "dbConnOption", targetOption);
    rig.set("Connections", "dbSourceConnOption", sourceOption);
    auto dialog = rig.open();
    // Visibility is expected to follow exactly whether each option is "1".
    const bool targetServer = targetOption == "1";
    const bool sourceServer = sourceOption == "1";
    const auto visible = [&dialog](const char* name) {
        return dialog->findChild<QWidget*>(QLatin1String(name))->isVisible();
    };
    QCOMPARE(visible("txtAdvFile"), !targetServer);
    QCOMPARE(visible("cmdAdvFile"), !targetServer);
    QCOMPARE(visible("txtServer"), targetServer);
    QCOMPARE(visible("txtDatabase"), targetServer);
    QCOMPARE(visible("txtSourceFile"), !sourceServer);
    QCOMPARE(visible("cmdSourceEditor"), !sourceServer);
    QCOMPARE(visible("txtSourceServer"), sourceServer);

    // Switching the source over to a server hides its file box and picker at once.
    OptionsRig::child<QRadioButton>(dialog.get(), "optSourceServer")->setChecked(true);
    QVERIFY(!visible("txtSourceFile"));
    QVERIFY(!visible("cmdSourceFile"));
    QVERIFY(!visible("cmdSourceEditor"));
    QVERIFY(visible("txtSourceDatabase"));
}

void TestOptionsDialog::serverBoxesShowTheFormsOfTheirKind_data() {
    QTest::addColumn<QString>("serverKind");
    QTest::addColumn<QString>("form");
    QTest::newRow("SQL Server") << "SQLSERVER"
                                << "host\\instance";
    QTest::newRow("PostgreSQL") << "POSTGRESQL"
                                << "[IPv6 address]:port";
}

// An empty server box shows the forms the chosen kind accepts, and follows a change of kind.
void TestOptionsDialog::serverBoxesShowTheFormsOfTheirKind() {
    QFETCH(QString, serverKind);
    QFETCH(QString, form);
    OptionsRig rig;
    rig.set("Connections", "dbConnOption", "1");
    rig.set("Connections", "dbSourceConnOption", "1");
    rig.set("Connections", "dbServerKind", serverKind);
    rig.set("Connections", "dbSourceServerKind", serverKind);
    auto dialog = rig.open();
    for (const char* box : {"txtServer", "txtSourceServer"})
        QVERIFY2(OptionsRig::child<QLineEdit>(dialog.get(), box)->placeholderText().contains(form),
                 box);
    auto* kind = OptionsRig::child<QComboBox>(dialog.get(), "cboServerKind");
    // 1 - index flips between the first two kinds. The target box must drop the old form, while
    // the source box keeps it because it follows its own kind setting.
    kind->setCurrentIndex(1 - kind->currentIndex());
    QVERIFY(
        !OptionsRig::child<QLineEdit>(dialog.get(), "txtServer")->placeholderText().contains(form));
    QVERIFY(OptionsRig::child<QLineEdit>(dialog.get(), "txtSourceServer")
                ->placeholderText()
                .contains(form));
}

void TestOptionsDialog::typingALetterEmptiesTheItemCode() {
    OptionsRig rig;
    auto dialog = rig.open();
    auto* item = OptionsRig::child<QLineEdit>(dialog.get(), "txt2Item");
    // keyClicks types after the existing text. Digits are kept, and one letter empties the whole
    // box instead of only being rejected.
    QTest::keyClicks(item, "104");
    QCOMPARE(item->text(), QStringLiteral("104"));
    QTest::keyClicks(item, "x");
    QCOMPARE(item->text(), QString());
}

void TestOptionsDialog::secretsAreNotShown() {
    OptionsRig rig;
    auto dialog = rig.open();
    for (const char* name :
         {"txtPassCode", "txtTargetPassword", "txtConfigCode", "txtSetupCodeConstant"})
        QCOMPARE(OptionsRig::child<QLineEdit>(dialog.get(), name)->echoMode(), QLineEdit::Password);
}

void TestOptionsDialog::applyWithAnUnreachableTargetSavesNothing() {
    OptionsRig rig;
    // The file is read before the dialog opens. Apply cannot reach the target database in
    // missing.db, so the file must stay byte for byte the same.
    const QByteArray before = contentOf(rig.ini);
    auto dialog = rig.open();
    OptionsRig::child<QSpinBox>(dialog.get(), "txtPollRate")->setValue(3);
    QTest::mouseClick(OptionsRig::child<QPushButton>(dialog.get(), "cmdApply"), Qt::LeftButton);
    QCOMPARE(rig.prompt.informed.size(), 1); // the test's own error
    QVERIFY(dialog->isVisible());
    QCOMPARE(contentOf(rig.ini), before);
}

void TestOptionsDialog::applySavesTheScreenAndCloses() {
    OptionsRig rig;
    TargetFixture target;
    QVERIFY2(target.isReady(), qPrintable(target.error()));
    // The target database gets a system setting of (false, 0) before the rig points dbAdvFile at
    // it, so Apply can reach it.
    QVERIFY(target.setSystem(false, 0));
    rig.set("Connections", "dbAdvFile", target.spec().databaseName);
    rig.set("Data Mapping", "DeviceCode", "DEV1");
    auto dialog = rig.open();
    OptionsRig::child<QSpinBox>(dialog.get(), "txtPollRate")->setValue(3);
    OptionsRig::child<QRadioButton>(dialog.get(), "optValidationExclude")->setChecked(true);
    OptionsRig::child<QCheckBox>(dialog.get(), "chkDebugWindow")->setChecked(true);
    QTest::mouseClick(OptionsRig::child<QPushButton>(dialog.get(), "cmdApply"), Qt::LeftButton);
    QVERIFY2(rig.prompt.informed.isEmpty(), qPrintable(rig.prompt.informed.join(u'\n')));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(rig.form->wasSaved());
    // Apply writes the screen back to the file: the poll rate as typed, the exclude option as "2"
    // under ValidationMode, and the checked debug box as "-1".
    QCOMPARE(readIniValue(rig.ini, "Data Collection", "PollRate", {}), QStringLiteral("3"));
    QCOMPARE(readIniValue(rig.ini, "Data Mapping", "ValidationMode", {}), QStringLiteral("2"));
    QCOMPARE(readIniValue(rig.ini, "Misc Settings", "DebugWindow", {}), QStringLiteral("-1"));
}

void TestOptionsDialog::sourceTypeAssignmentSetsTheMachineColumn_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("machineColumn");
    QTest::newRow("QTM") << "QTM"
                         << "Machine";
    QTest::newRow("NEO") << "NEO"
                         << "MakerName";
}

void TestOptionsDialog::sourceTypeAssignmentSetsTheMachineColumn() {
    QFETCH(QString, type);
    QFETCH(QString, machineColumn);
    OptionsRig rig;
    auto dialog = rig.open();
    OptionsRig::child<QCheckBox>(dialog.get(), "chkLockEditing")->setChecked(true);
    // The action is queued before the click because the click does not return until the assignment
    // dialog closes.
    whenModal([type](QWidget* modal) {
        QCOMPARE(modal->windowTitle(), QStringLiteral("Source Type Assignment"));
        pickAndApply(modal, type);
    });
    QTest::mouseClick(OptionsRig::child<QPushButton>(dialog.get(), "cmdSourceType"),
                      Qt::LeftButton);
    // Locked boxes are still filled through their buttons.
    QCOMPARE(OptionsRig::child<QLineEdit>(dialog.get(), "txtSourceType")->text(), type);
    // Picking QTM fills "Machine" and picking NEO fills "MakerName" into the machine column box,
    // even though the box is locked.
    QCOMPARE(OptionsRig::child<QLineEdit>(dialog.get(), "txtMachineField")->text(), machineColumn);

    // The source fields of that type, under their heading.
    QString heading;
    whenModal([&heading](QWidget* modal) {
        auto* list = modal->findChild<QTreeWidget*>(QStringLiteral("lstAssign"));
        heading = list->headerItem()->text(0);
        // Picks row 1 of the field list; the test expects that row to hold
        // sourceFieldsOf(type).at(1), so the rows follow that list's order.
        pickAndApply(modal, list->topLevelItem(1)->text(0));
    });
    QTest::mouseClick(OptionsRig::child<QPushButton>(dialog.get(), "cmd4Field"), Qt::LeftButton);
    // The heading is "Field Name", two spaces, and the type in parentheses, for example "Field
    // Name  (QTM)".
    QCOMPARE(heading, QStringLiteral("Field Name  (") + type + QLatin1Char(')'));
    QCOMPARE(OptionsRig::child<QLineEdit>(dialog.get(), "txt4Field")->text(),
             sourceFieldsOf(type).at(1));
}

void TestOptionsDialog::measurementAssignmentPreselectsAndClears() {
    OptionsRig rig;
    TargetFixture target;
    QVERIFY2(target.isReady(), qPrintable(target.error()));
    QVERIFY(target.addInspItemLib(10, "Weight") && target.addInspItemLib(20, "Pressure drop"));
    rig.set("Connections", "dbAdvFile", target.spec().databaseName);
    auto dialog = rig.open();
    auto* item = OptionsRig::child<QLineEdit>(dialog.get(), "txt3Item");
    auto* desc = OptionsRig::child<QLineEdit>(dialog.get(), "txt3Desc");
    auto* pick = OptionsRig::child<QPushButton>(dialog.get(), "cmd3Item");

    // The first pick fills both the code and its library description from the target database.
    whenModal([](QWidget* modal) { pickAndApply(modal, "20"); });
    QTest::mouseClick(pick, Qt::LeftButton);
    QCOMPARE(item->text(), QStringLiteral("20"));
    QCOMPARE(desc->text(), QStringLiteral("Pressure drop"));

    QString preselected;
    whenModal([&preselected](QWidget* modal) {
        auto* list = modal->findChild<QTreeWidget*>(QStringLiteral("lstAssign"));
        preselected = list->currentItem()->text(0);
        // Reopening preselects the current code, 20; picking the empty row then clears both boxes.
        pickAndApply(modal, QString()); // "No Assignment (Null)"
    });
    QTest::mouseClick(pick, Qt::LeftButton);
    QCOMPARE(preselected, QStringLiteral("20"));
    QCOMPARE(item->text(), QString());
    QCOMPARE(desc->text(), QString());
    // The configuration connection is closed again once the assignment is done.
    QVERIFY(!rig.connections.configConnection().isOpen());
}

void TestOptionsDialog::assignmentsNeedTheTargetDatabase() {
    OptionsRig rig; // the target file does not exist
    auto dialog = rig.open();
    // Each button tries the target database on its own, so the same message is shown once per
    // click, twice in all.
    for (const char* button : {"cmdDeviceCode", "cmd1Item"})
        QTest::mouseClick(OptionsRig::child<QPushButton>(dialog.get(), button), Qt::LeftButton);
    QCOMPARE(rig.prompt.informed,
             QStringList(2, QStringLiteral("Connection to Stavemark QC could not be opened.")));
}

void TestOptionsDialog::sourceTestNeedsAKnownType() {
    OptionsRig rig;
    // A source type outside the known ones makes the test stop before trying any connection.
    rig.set("Data Mapping", "dbSourceType", "XRAY");
    auto dialog = rig.open();
    QTest::mouseClick(OptionsRig::child<QPushButton>(dialog.get(), "cmdTestSource"),
                      Qt::LeftButton);
    QCOMPARE(rig.prompt.informed,
             QStringList{"The source type must be assigned first to complete the test."});
}

// "Reset Reserved Flags" frees the rods of the source the relay reads, as its settings name it,
// whatever file the dialog shows, and closes that connection again for the next check to open.
void TestOptionsDialog::resetFreesTheRelaysOwnSource() {
    OptionsRig rig;
    // Two separate SODIM sources get the same data: relays is named in the Settings the relay
    // reads, and shown is the file written into the settings file.
    SourceFixture relays("SODIM");
    SourceFixture shown("SODIM");
    QVERIFY2(relays.isReady() && shown.isReady(), qPrintable(relays.error() + shown.error()));
    const QDateTime time(QDate(2026, 3, 5), QTime(10, 0));
    for (SourceFixture* source : {&relays, &shown})
        QVERIFY2(source->addSodimSample(7, time, {}, {{{"Weight", 0.7}}, {{"Weight", 0.8}}}, true),
                 qPrintable(source->error()));
    relays.useAsSource(rig.settings);
    rig.set("Connections", "dbSourceFile", shown.path());
    // Counts the rows still marked reserved; value_or(-1) turns a failed query into -1 so it
    // cannot pass as zero.
    const QString taken = "SELECT COUNT(*) FROM QualityTests WHERE ReservedFlag <> 0";
    auto dialog = rig.open();
    QTest::mouseClick(OptionsRig::child<QPushButton>(dialog.get(), "cmdResetReserved"),
                      Qt::LeftButton);
    QCOMPARE(rig.prompt.informed, QStringList{"Reserved flags reset: 1 sample released."});
    QCOMPARE(relays.db().queryValue(taken).value_or(-1).toInt(), 0);
    // The shown file keeps both reserved rows, proving only the relay's own source was reset.
    QCOMPARE(shown.db().queryValue(taken).value_or(-1).toInt(), 2);
    QVERIFY(!rig.connections.sourceConnection().isOpen());
}

// On a 1366x768 screen (less a task bar) the dialog opens within the screen, its pages scrolling
// up and down only, every control within reach on its page and Apply in sight; on a 1920x1080
// screen it opens at its full size, without scroll bars.
void TestOptionsDialog::fitsASmallScreenAndShowsAllOnALargeOne() {
    OptionsRig rig;
    auto dialog = rig.open();
    // The task bar takes 40 pixels off the height only.
    const QSize taskBar(0, 40);
    const QSize small = QSize(1366, 768) - taskBar;
    const QSize large = QSize(1920, 1080) - taskBar;
    QCOMPARE(dialog->minimumSize(), OptionsDialog::MinimumSize);
    // The minimum size plus window frame room fits within the small screen, so the minimum alone
    // never pushes the dialog off it.
    QVERIFY(QSize(OptionsDialog::MinimumSize + WindowFrameRoom).boundedTo(small) ==
            OptionsDialog::MinimumSize + WindowFrameRoom);

    const QSize full = dialog->fullFrameSize();
    const QSize onSmall = dialog->defaultSizeOn(small);
    QVERIFY2((onSmall + WindowFrameRoom).boundedTo(small) == onSmall + WindowFrameRoom,
             qPrintable(QStringLiteral("%1x%2").arg(onSmall.width()).arg(onSmall.height())));
    // The default size on the small screen is at least as wide as the full size, so only height is
    // given up and nothing scrolls sideways.
    QVERIFY2(onSmall.width() >= full.width(),
             qPrintable(QStringLiteral("%1 wide").arg(full.width())));
    // On the large screen there is room for everything, so the default is the full frame size.
    QCOMPARE(dialog->defaultSizeOn(large), full);

    dialog->resize(onSmall);
    QApplication::processEvents();
    auto* frames = OptionsRig::child<QScrollArea>(dialog.get(), "scrFrames");
    QCOMPARE(frames->horizontalScrollBar()->maximum(), 0);
    for (const char* name : {"cmdTestTarget", "txtPollRate", "cmdResetReserved", "txt1Field",
                             "txt6MinL", "chkAllowMI", "txtSetupCodeConstant"}) {
        auto* control = OptionsRig::child<QWidget>(dialog.get(), name);
        showPageOf(dialog.get(), control);
        // No page may scroll sideways, checked again after each page is brought forward.
        QCOMPARE(frames->horizontalScrollBar()->maximum(), 0);
        frames->ensureWidgetVisible(control);
        // The control's rectangle in viewport coordinates must fit inside the viewport once
        // scrolled to, so no control is cut off by the scroll area.
        const QRect shown(control->mapTo(frames->viewport(), QPoint()), control->size());
        QVERIFY2(frames->viewport()->rect().contains(shown), name);
    }
    // Apply and Cancel sit outside the scroll area and must lie within the dialog's own rectangle
    // at this size.
    for (const char* name : {"cmdApply", "cmdCancel"}) {
        auto* button = OptionsRig::child<QWidget>(dialog.get(), name);
        QVERIFY2(
            dialog->rect().contains(QRect(button->mapTo(dialog.get(), QPoint()), button->size())),
            name);
    }
}

// Each frame stands on the page of its subject; the dialog opens on the connections, whose boxes
// show or hide with their options.
void TestOptionsDialog::framesStandOnTheirPages() {
    OptionsRig rig;
    auto dialog = rig.open();
    auto* tabs = OptionsRig::child<QTabBar>(dialog.get(), "tabPages");
    // The dialog opens on the first tab, which the table below names as the connections page.
    QCOMPARE(tabs->currentIndex(), 0);
    // Each frame paired with the caption of the tab it must stand on; three pages hold two frames
    // and the last holds one.
    const QList<std::pair<const char*, const char*>> pages{
        {"fraConnections", "Connections"},
        {"fraServerLogin", "Connections"},
        {"fraDataTags", "Data Tags and Mappings"},
        {"fraMappings", "Data Tags and Mappings"},
        {"fraFileLoading", "Collection"},
        {"fraCollection", "Collection"},
        {"fraMisc", "Miscellaneous"}};
    for (const auto& [frame, caption] : pages) {
        auto* widget = OptionsRig::child<QWidget>(dialog.get(), frame);
        QCOMPARE(tabs->tabText(pageOf(dialog.get(), widget)), QLatin1String(caption));
        showPageOf(dialog.get(), widget);
        // Bringing a page forward must make its frame visible, not just place it in the stack.
        QVERIFY2(widget->isVisible(), frame);
    }
    // Four tabs in all, one per caption listed above.
    QCOMPARE(tabs->count(), 4);
}

// At the minimum size the long data-tag page scrolls; the short collection page, shown in the same
// frames, needs no scroll bar.
void TestOptionsDialog::aShortPageDoesNotScrollForALongOne() {
    OptionsRig rig;
    auto dialog = rig.open();
    // At the minimum size, the mappings page overflows both ways. The collection page, shown
    // afterwards in the same scroll area, must get ranges of zero, so the content is sized to the
    // current page and not the largest one.
    dialog->resize(OptionsDialog::MinimumSize);
    auto* frames = OptionsRig::child<QScrollArea>(dialog.get(), "scrFrames");
    showPageOf(dialog.get(), OptionsRig::child<QWidget>(dialog.get(), "fraMappings"));
    QVERIFY(frames->verticalScrollBar()->maximum() > 0);
    QVERIFY(frames->horizontalScrollBar()->maximum() > 0);
    showPageOf(dialog.get(), OptionsRig::child<QWidget>(dialog.get(), "fraCollection"));
    QCOMPARE(frames->verticalScrollBar()->maximum(), 0);
    QCOMPARE(frames->horizontalScrollBar()->maximum(), 0);
    // The full size still holds the longest and the widest page.
    const QSize full = dialog->fullFrameSize();
    auto* pages = OptionsRig::child<QStackedWidget>(dialog.get(), "pnlFrames");
    for (const char* frame : {"fraConnections", "fraMappings"}) {
        const QWidget* page =
            pages->widget(pageOf(dialog.get(), OptionsRig::child<QWidget>(dialog.get(), frame)));
        // Both bounds are strict: the full size must be larger than each page's size hint in width
        // and height, leaving room for the frame around it.
        QVERIFY2(full.width() > page->sizeHint().width() &&
                     full.height() > page->sizeHint().height(),
                 frame);
    }
}

QTEST_MAIN(TestOptionsDialog)
#include "tst_options.moc"
