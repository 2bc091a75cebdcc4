/*
 * Tests how the state files kept by KeyFloor and HandledSamples, and replaceStateFile itself, cope
 * when something other than a plain file stands at the state path or at its ".new" temporary. Each
 * data row plants one shape with plant() and runs the owner's load, change and save steps against
 * it. It then checks the refusal line, the ".refused" name, that a file in another folder keeps
 * its bytes, and that a small regular file is left behind that reads back with the saved values. A
 * second test puts a FIFO at the temporary's name and expects replaceStateFile to write anyway,
 * with no group or other read bits.
 */
#include "platform/StateFile.h"
#include "source/HandledSamples.h"
#include "source/KeyFloor.h"
#include "source/SourceQueries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tqc;

namespace {

// A failed open yields a marker text instead of contents, so a comparison with the expected bytes
// fails and shows that the file could not be read.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Uses lstat rather than stat, so a symbolic link at path counts as not regular even when its
// target is a regular file; a missing path also gives false.
bool isRegularFile(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// Puts `shape` at `path`; `outside` is a file beyond the folder that a link may point to.
bool plant(const QString& shape, const QString& path, const QString& outside) {
    const QByteArray name = QFile::encodeName(path);
    // Opening a FIFO blocks until its other end is opened, which is why the code under test must
    // never open this shape.
    if (shape == QLatin1String("FIFO"))
        return ::mkfifo(name.constData(), 0600) == 0;
    if (shape == QLatin1String("link to /dev/zero"))
        return ::symlink("/dev/zero", name.constData()) == 0;
    // Both link shapes point at outside: "link outside" takes the state path itself, while "link
    // as temporary" leaves the state path free and puts the link at path + ".new".
    if (shape == QLatin1String("link outside") || shape == QLatin1String("link as temporary"))
        return ::symlink(QFile::encodeName(outside).constData(),
                         QFile::encodeName(shape == QLatin1String("link outside")
                                               ? path
                                               : path + QStringLiteral(".new"))
                             .constData()) == 0;
    if (shape == QLatin1String("folder"))
        return QDir().mkdir(path);
    if (shape == QLatin1String("1 GiB file")) {
        QFile file(path); // sparse: no disk is filled, only its size says 1 GiB
        // One shifted left by 30 is 1073741824 bytes, enough for the row that expects the "is
        // larger than" line.
        return file.open(QIODevice::WriteOnly) && file.resize(qint64(1) << 30);
    }
    // An unknown shape fails, and the caller's QVERIFY2 prints its name.
    return false;
}

} // namespace

// Whatever stands in place of a state file or its temporary: one clear line naming it and where
// it went, no hang, nothing read into memory, and no write through it to anywhere else.
class TestStateFile : public QObject {
    Q_OBJECT
private slots:
    // Both file names are crossed with all six shapes, giving twelve rows named like
    // "HandledSamples.txt, FIFO".
    void hostileShapesAreSetAsideNeverFollowed_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("told"); // what the line says; empty: nothing to tell
        // A link placed as the temporary leaves the state path absent, so neither owner has
        // anything to refuse and its told text is empty.
        const QList<std::pair<const char*, const char*>> shapes{
            {"FIFO", "is a FIFO"},
            {"link to /dev/zero", "is a link"},
            {"link outside", "is a link"},
            {"folder", "is a folder"},
            {"1 GiB file", "is larger than"},
            {"link as temporary", ""},
        };
        for (const char* file : {"SourceKeyFloor.txt", "HandledSamples.txt"})
            for (const auto& [shape, told] : shapes)
                QTest::addRow("%s, %s", file, shape) << file << shape << told;
    }
    void hostileShapesAreSetAsideNeverFollowed() {
        QFETCH(QString, file);
        QFETCH(QString, shape);
        QFETCH(QString, told);
        // Two separate temporary folders keep outside beyond the state file's folder, so any write
        // that followed a link would change precious.txt.
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString path = folder.filePath(file);
        const QString outside = elsewhere.filePath("precious.txt");
        {
            QFile precious(outside);
            // The final check compares the file with these same five bytes.
            QVERIFY(precious.open(QIODevice::WriteOnly) && precious.write("keep\n") == 5);
        }
        QVERIFY2(plant(shape, path, outside), qPrintable(shape));

        const QDateTime sampleTime = QDateTime::fromSecsSinceEpoch(1709377200);
        const SampleKey deleted{101, {}};
        const SampleKey rolledBack{102, {}};
        QString line;
        const bool isFloor = file == QLatin1String("SourceKeyFloor.txt");
        KeyFloor floor;
        HandledSamples handled;
        if (isFloor) {
            // An absent refusal becomes an empty string, matching the rows whose told text is
            // empty.
            line = floor.useFile(path, QStringLiteral("KC file /data/kc.db")).value_or(QString());
            // 42 is raised before saving so that a fresh KeyFloor reading the file later can tell
            // the saved value apart from none.
            floor.raise(42);
            QVERIFY(!floor.save());
        } else {
            // useFile reports true exactly when the row expects no refusal; the refusal text
            // itself comes from readRefusal.
            QCOMPARE(handled.useFile(path), told.isEmpty());
            line = handled.readRefusal();
            // The first sample is added as pending and then confirmed, so the read-back must find
            // it.
            QVERIFY(handled.addPending(sampleTime, deleted, 7));
            handled.confirm(sampleTime, deleted);
            // A rolled-back deletion rewrites the file through its temporary.
            QVERIFY(handled.addPending(sampleTime.addSecs(1), rolledBack, 8));
            // The removed second sample must be absent on read-back.
            handled.remove(sampleTime.addSecs(1), rolledBack);
        }

        if (told.isEmpty()) {
            QCOMPARE(line, QString());
        } else {
            // The refused shape is expected under path + ".refused", and the line must name both
            // the state path and that name.
            const QString aside = path + ".refused";
            QVERIFY2(line.startsWith(QStringLiteral("The state file \"%1\" %2").arg(path, told)),
                     qPrintable(line));
            QVERIFY2(line.contains("set aside as \"" + aside + "\""), qPrintable(line));
            // exists() looks through a link to its target, so isSymLink also accepts an aside that
            // is a link, wherever it points.
            QVERIFY(QFileInfo::exists(aside) || QFileInfo(aside).isSymLink());
        }
        // Whatever the shape, the outside file keeps its bytes, the state path ends as a regular
        // file and nothing remains at the temporary's name.
        QCOMPARE(readFile(outside), QByteArray("keep\n"));
        QVERIFY(isRegularFile(path));
        QVERIFY(!QFileInfo::exists(path + ".new") && !QFileInfo(path + ".new").isSymLink());
        // Under 1000 bytes shows the 1 GiB shape was replaced, not kept or copied into the new
        // file.
        QVERIFY(QFileInfo(path).size() < 1000);

        // What was written reads back.
        if (isFloor) {
            KeyFloor again;
            // An empty result means the file just written is accepted without a refusal line.
            QVERIFY(!again.useFile(path, QStringLiteral("KC file /data/kc.db")));
            QCOMPARE(again.value(), std::optional<qint64>(42));
        } else {
            HandledSamples again;
            // The fresh reader must accept the file, find the confirmed sample and not find the
            // removed one.
            QVERIFY(again.useFile(path));
            QVERIFY(again.contains(sampleTime, deleted));
            QVERIFY(!again.contains(sampleTime.addSecs(1), rolledBack));
        }
    }

    // A leftover under the temporary's name is removed, never opened (a FIFO would hang the
    // write); the file made afresh is the owner's only.
    void aLeftoverTemporaryIsReplacedNotOpened() {
        QTemporaryDir folder;
        const QString path = folder.filePath("SourceKeyFloor.txt");
        // The FIFO stands at path + ".new", the temporary's name.
        QVERIFY(::mkfifo(QFile::encodeName(path + ".new").constData(), 0600) == 0);
        // An empty returned string is taken as success.
        QCOMPARE(replaceStateFile(path, "floor 1\n", false), QString());
        QCOMPARE(readFile(path), QByteArray("floor 1\n"));
        // Masks the group and other read bits; none may be set.
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFileDevice::Permissions());
    }
};

// Qt Test's main with a QCoreApplication, no GUI.
QTEST_GUILESS_MAIN(TestStateFile)
#include "tst_statefile.moc"
