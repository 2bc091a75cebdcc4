#include "platform/DeferLaunch.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace tqc;

class TestDeferLaunch : public QObject {
    Q_OBJECT
private slots:
    // The launcher starts the program with its arguments, in the folder, once the process it
    // waits for has ended; a shell would have split the file name.
    void startsTheProgramOnceTheRelayEnded() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess relay; // runs until its input closes
        relay.start(QStringLiteral("/bin/cat"));
        QVERIFY(relay.waitForStarted());
        QProcess launcher;
        launcher.start(QStringLiteral(TQC_DEFERLAUNCH),
                       deferLaunchArguments(relay.processId(), folder.path(),
                                            QStringLiteral("/usr/bin/touch"),
                                            {QStringLiteral("started; rm -rf x")}));
        QVERIFY(launcher.waitForStarted());
        const QString started = QDir(folder.path()).filePath(QStringLiteral("started; rm -rf x"));
        QVERIFY(!QFileInfo::exists(started)); // the relay still runs

        relay.closeWriteChannel();
        QVERIFY(relay.waitForFinished());
        QVERIFY(launcher.waitForFinished(60000));
        QCOMPARE(launcher.exitCode(), 0);
        QVERIFY(QFileInfo::exists(started));
    }

    void findsTheLauncherInTheProgramFolderFirst() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString inFolder = QDir(folder.path()).filePath(QStringLiteral("deferlaunch"));
        // Missing, or empty: the program folder's path, which the relay then reports missing.
        QCOMPARE(findDeferLaunch(folder.path(), QStringLiteral("/nonexistent/bin")), inFolder);
        QFile file(inFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(findDeferLaunch(folder.path(), QStringLiteral("/nonexistent/bin")), inFolder);
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("libexec/travenor-qc")));
        QVERIFY(QFile::copy(QStringLiteral(TQC_DEFERLAUNCH),
                            QDir(folder.path()).filePath("libexec/travenor-qc/deferlaunch")));
        QCOMPARE(findDeferLaunch(folder.path(), QDir(folder.path()).filePath("bin")),
                 QDir(folder.path()).filePath("libexec/travenor-qc/deferlaunch"));
    }
};

QTEST_GUILESS_MAIN(TestDeferLaunch)
#include "tst_deferlaunch.moc"
