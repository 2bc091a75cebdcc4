#pragma once

#include "ManualClock.h"
#include "PgTestDatabase.h"
#include "SourceFixture.h"
#include "TargetFixture.h"
#include "batch/BatchSaver.h"
#include "log/DiagnosticLogs.h"
#include "log/EventBox.h"
#include "platform/WorkstationInfo.h"
#include "settings/Settings.h"
#include "source/CurrentDefaults.h"
#include "source/HandledSamples.h"
#include "source/SourceType.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QVariant>

namespace tqc {

// A batch save between a real SQLite source of one type and a real target (an SQLite file or a
// PostgreSQL database), with the program state a save reads: machine M7 with activation
// 2024-01-10 06:00:00, products P1 (profile 42) and P2 (profile 43), device DEV1, workstation
// LAB-PC-3 / qcuser, and the clock at 2024-03-05 14:30:05. PostgreSQL needs TQC_REQUIRE_PG() first.
class SaveFixture {
public:
    explicit SaveFixture(const QString& sourceType, Engine targetEngine = Engine::Sqlite,
                         TargetFixture::Reach reach = TargetFixture::Reach::Native);

    bool isReady() const { return source.isReady() && target.isReady() && m_error.isEmpty(); }
    QString error() const;

    // Mapping row 1..6: active, reading `field`, resolved to `item` with the value format.
    void map(int row, const QString& field, qint16 item, const QString& conv = QStringLiteral("1"),
             const QString& format = QStringLiteral("0.00"));

    // What sample reading hands over for a sample of M7 / P1.
    BatchRecord record(qint32 sourceId, const QString& time) const;

    // Statements and look-ups; a failure is kept in error() and fails the next readiness check.
    bool targetExec(const QString& sql, const QVariantList& values = {});
    bool sourceExec(const QString& sql, const QVariantList& values = {});
    QVariant targetValue(const QString& sql, const QVariantList& values = {});
    QVariant sourceValue(const QString& sql, const QVariantList& values = {});
    int targetCount(const QString& tableAndCriterion, const QVariantList& values = {});

    SourceFixture source;
    TargetFixture target;
    ManualClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 30, 5))};
    Settings settings;
    ResolvedMapRows mapping;
    SourceType type;
    CurrentDefaults defaults;
    HandledSamples handled;
    EventBox events;
    DiagnosticLogs logs;
    WorkstationIdentity workstation{QStringLiteral("LAB-PC-3"), QStringLiteral("qcuser")};
    BatchSaver saver;

private:
    bool fail(const QString& what, const QString& why);

    QString m_error;
};

// What the save tests share (a namespace of their own, which only they use).
namespace SaveCases {

// A date-time written "yyyy-MM-dd HH:mm:ss".
QDateTime at(const QString& text);
// The same, from a value the target gave.
QString stamp(const QVariant& dateTime);
// Rods (or results) with one measure each.
QList<Columns> rods(const QString& column, const QList<double>& values);

// The "engine" column of a data table: "sqlite", "postgresql" or "postgresql odbc".
void addEngineColumn();
// One row per target engine, nothing else.
void addEngineRows();

} // namespace SaveCases

} // namespace tqc

Q_DECLARE_METATYPE(tqc::SaveOutcome)

// The fixture `f` for a test row of `engine` (see addEngineColumn); QVERIFY/QSKIP leave the
// calling test.
#define OPEN_FIXTURE(f, sourceType, engine)                                                        \
    if (engine != QLatin1String("sqlite"))                                                         \
        TQC_REQUIRE_PG();                                                                          \
    SaveFixture f(sourceType,                                                                      \
                  engine == QLatin1String("sqlite") ? Engine::Sqlite : Engine::Postgres,           \
                  engine == QLatin1String("postgresql odbc") ? TargetFixture::Reach::Odbc          \
                                                             : TargetFixture::Reach::Native);      \
    QVERIFY2(f.isReady(), qPrintable(f.error()))
