/*
 * Checks readLocalTimeZoneOnce: with TZ unset it names the machine's zone file in TZ without
 * shifting local times, and a TZ already set is left unchanged.
 */
#include "platform/LocalTimeZone.h"

#include <QDateTime>
#include <QtTest>

#include <cstdlib>

using namespace tqc;

class TestLocalTimeZone : public QObject {
    Q_OBJECT
private slots:
    void machineZoneReadOnce();
    void zoneNamedByTheEnvironmentStays();
};

// The machine's own zone, named once: local times convert as before.
void TestLocalTimeZone::machineZoneReadOnce() {
    qunsetenv("TZ");
    // tzset makes the C library reread TZ before the reference time is taken.
    tzset();
    const QDateTime summer(QDate(2024, 7, 1), QTime(12, 0));
    const qint64 before = summer.toSecsSinceEpoch();

    readLocalTimeZoneOnce();

    QCOMPARE(qgetenv("TZ"), QByteArray(":/etc/localtime"));
    QCOMPARE(QDateTime(QDate(2024, 7, 1), QTime(12, 0)).toSecsSinceEpoch(), before);
}

void TestLocalTimeZone::zoneNamedByTheEnvironmentStays() {
    qputenv("TZ", "Asia/Kolkata");
    tzset();

    readLocalTimeZoneOnce();

    QCOMPARE(qgetenv("TZ"), QByteArray("Asia/Kolkata"));
    // 19800 seconds is +5:30, the zone named above.
    QCOMPARE(QDateTime(QDate(2024, 7, 1), QTime(12, 0)).offsetFromUtc(), 19800);
}

QTEST_GUILESS_MAIN(TestLocalTimeZone)
#include "tst_localtimezone.moc"
