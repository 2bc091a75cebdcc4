/*
 * Covers readProgramCommandLine in-process, SingleInstanceLock per folder, and the built program's
 * output and exit status through HeadlessProgram. initTestCase prepares two program folders once,
 * only one of them holding a settings file. cleanup removes the folder variable after every test
 * function, so a value set for one row of readsFolderAndCode does not reach later tests.
 */
#include "HeadlessProgram.h"
#include "platform/ProgramCommandLine.h"
#include "platform/ProgramIdentity.h"
#include "platform/SingleInstanceLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tqc;

// The relay's command line: read in-process where the result is a value, and by the built
// program where what counts is its output and exit status.
class TestProgramCommandLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void readsFolderAndCode_data();
    void readsFolderAndCode();
    void lockFollowsTheFolder();
    void aLockThatCannotBeMadeSaysWhy_data();
    void aLockThatCannotBeMadeSaysWhy();
    void programAnswers_data();
    void programAnswers();

private:
    QTemporaryDir m_withSettings; // a program folder with a settings file
    QTemporaryDir m_empty;        // a program folder without one
};

void TestProgramCommandLine::initTestCase() {
    QVERIFY(m_withSettings.isValid() && m_empty.isValid());
    QFile settings(m_withSettings.filePath(QStringLiteral("TravenorQC.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Misc Settings]\nDelayPoll=0\n");
}

// QtTest calls cleanup after every test function and every data row.
void TestProgramCommandLine::cleanup() {
    qunsetenv(ProgramFolderVariable);
}

// The rows trace the precedence: --folder over the variable, the variable over the executable's
// folder. A trailing slash is dropped ("/var/lib/tqc/" gives "/var/lib/tqc"). A relative folder is
// resolved against the current folder and cleaned, so "site/../relay" gives cwd + "/relay". Words
// that are not options, even ones starting with '/', are kept unchanged and in order.
void TestProgramCommandLine::readsFolderAndCode_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environmentFolder");
    QTest::addColumn<QString>("appFolder");
    QTest::addColumn<QStringList>("codeArguments");
    const QString exe = QStringLiteral("/opt/tqc/bin");
    const QString cwd = QDir::currentPath();
    QTest::newRow("nothing: the executable's folder")
        << QStringList{} << QString() << exe << QStringList{};
    QTest::newRow("the variable") << QStringList{} << "/var/lib/tqc/"
                                  << "/var/lib/tqc" << QStringList{};
    QTest::newRow("--folder before the variable")
        << QStringList{"--folder", "/srv/relay"} << "/var/lib/tqc"
        << "/srv/relay" << QStringList{};
    QTest::newRow("--folder=, relative")
        << QStringList{"--folder=site/../relay"} << QString() << cwd + "/relay" << QStringList{};
    QTest::newRow("the code kept as given")
        << QStringList{"--folder", "/srv/relay", "/JURVMC7713"} << QString() << "/srv/relay"
        << QStringList{"/JURVMC7713"};
    QTest::newRow("every word that is no option, in order")
        << QStringList{"/c", "/jurvmc7713"} << QString() << exe << QStringList{"/c", "/jurvmc7713"};
}

void TestProgramCommandLine::readsFolderAndCode() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, environmentFolder);
    if (!environmentFolder.isEmpty())
        qputenv(ProgramFolderVariable, environmentFolder.toLocal8Bit());
    // The list starts with the program's name, as argv does, so the parser does not take the first
    // real argument as the name.
    arguments.prepend(QStringLiteral("travenor-qc"));

    const ProgramCommandLine read =
        readProgramCommandLine(arguments, QStringLiteral("/opt/tqc/bin"));
    QCOMPARE(read.action, ProgramCommandLine::Action::Run);
    QTEST(read.appFolder, "appFolder");
    // For a Run, the lock folder always equals the application folder.
    QCOMPARE(read.lockFolder, read.appFolder);
    QTEST(read.codeArguments, "codeArguments");
}

// One relay per program folder: a second one on the same folder is refused, one on another
// folder runs.
void TestProgramCommandLine::lockFollowsTheFolder() {
    // The lock folder comes through the same --folder parsing as a real start; the executable
    // folder is left empty because --folder always decides here.
    const auto lockOf = [](const QTemporaryDir& folder) {
        const QStringList arguments{"travenor-qc", "--folder", folder.path()};
        return SingleInstanceLock(readProgramCommandLine(arguments, {}).lockFolder);
    };
    SingleInstanceLock first = lockOf(m_withSettings);
    SingleInstanceLock sameFolder = lockOf(m_withSettings);
    SingleInstanceLock otherFolder = lockOf(m_empty);
    // All three locks live until the end of the test, so the second one meets a lock that is still
    // held.
    QVERIFY(first.tryAcquire());
    QVERIFY(!sameFolder.tryAcquire());
    // heldByAnother tells "another copy holds it" apart from "it could not be made", which the
    // next test checks.
    QVERIFY(sameFolder.heldByAnother());
    QCOMPARE(sameFolder.refusal(), QStringLiteral("Travenor QC is already running."));
    QVERIFY(otherFolder.tryAcquire());
}

void TestProgramCommandLine::aLockThatCannotBeMadeSaysWhy_data() {
    // The names are taken relative to a new temporary root: "file" is created there as a plain
    // file, and "missing" never exists.
    QTest::addColumn<QString>("folder"); // under the empty program folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such folder") << "missing"
                                    << "its folder does not exist";
    QTest::newRow("a file in its place") << "file"
                                         << "its folder is a file";
}

// No copy is running, yet none may run: the refusal says why instead of naming another copy.
void TestProgramCommandLine::aLockThatCannotBeMadeSaysWhy() {
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    QTemporaryDir root;
    QFile file(QDir(root.path()).filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    SingleInstanceLock lock(QDir(root.path()).filePath(folder));
    QVERIFY(!lock.tryAcquire());
    // The lock cannot be created here, and no other copy holds it, so heldByAnother is false.
    QVERIFY(!lock.heldByAnother());
    // The lock file lives directly inside the folder it guards, under a fixed name.
    const QString path = QDir(QDir(root.path()).filePath(folder)).filePath("travenor-qc.lock");
    QCOMPARE(lock.refusal(), QStringLiteral("The lock file %1 cannot be created (%2), so "
                                            "Travenor QC cannot make sure that it runs only "
                                            "once here.")
                                 .arg(path, reason));
}

// Exit status 0 for --help and --version, 2 for command-line mistakes, and 1 when start-up finds
// no settings file. The text may appear on either stream.
void TestProgramCommandLine::programAnswers_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("variableNamesSettings");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QByteArray>("output"); // found in standard output or standard error
    const QString empty = m_empty.path();
    QTest::newRow("--help") << QStringList{"--help"} << false << 0 << QByteArray("--folder <dir>");
    QTest::newRow("--version") << QStringList{"--version"} << false << 0
                               << ("Travenor QC " + programVersionText().toLatin1() + "\n");
    QTest::newRow("unknown option") << QStringList{"--bogus", "/jurvmc7713"} << false << 2
                                    << QByteArray("travenor-qc: Unknown option 'bogus'.");
    QTest::newRow("--folder without its folder")
        << QStringList{"--folder"} << false << 2
        << QByteArray("travenor-qc: Missing value after '--folder'.");
    QTest::newRow("--folder empty") << QStringList{"--folder="} << false << 2
                                    << QByteArray("travenor-qc: --folder needs a folder name.");
    // The variable names a folder with a settings file: --folder wins, and its folder has none.
    QTest::newRow("--folder served") << QStringList{"--folder", empty} << true << 1
                                     << QByteArray("Program initialization file cannot be found.");
}

void TestProgramCommandLine::programAnswers() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, variableNamesSettings);
    QFETCH(QByteArray, output);
    HeadlessProgram program;
    if (variableNamesSettings)
        program.environment.insert(QLatin1String(ProgramFolderVariable), m_withSettings.path());
    QVERIFY(program.start(arguments));
    QTEST(program.waitForExit(), "exitStatus");
    const QByteArray written =
        program.process().readAllStandardOutput() + program.process().readAllStandardError();
    // On failure the program's combined output is printed, showing what it said instead.
    QVERIFY2(written.contains(output), written.constData());
}

QTEST_GUILESS_MAIN(TestProgramCommandLine)
#include "tst_programcommandline.moc"
