#pragma once

#include "ManualClock.h"
#include "PgTestDatabase.h"
#include "SourceFixture.h"
#include "TargetFixture.h"
#include "history/BatchHistory.h"
#include "log/DiagnosticLogs.h"
#include "log/EventBox.h"
#include "settings/Settings.h"
#include "source/BatchDefaults.h"
#include "source/CurrentDefaults.h"
#include "source/HandledSamples.h"
#include "source/SampleReader.h"
#include "source/SourceScanner.h"
#include "source/SourceType.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace tqc {

// Source acquisition wired as the program wires it, to a real source file of one type and a real
// target (SQLite, or PostgreSQL after TQC_REQUIRE_PG()). The target knows machine M1 (product P1
// of type 3, UDF defaults U1/U2, activated 2024-01-10 06:00:00) and library item 12 as item 120
// for type 3; mapping row 1 uses it. The machine comes from the source (MachineOption 0), the
// other tags from the defaults. The clock stands at 2024-03-02 12:00:00 and DebugWindow is on.
//
// The batch save is played by a stand-in that records the record it is given and writes its
// header row into the target, so the next scan finds it (a batch "deleted by validation" is not
// written, and its sample is remembered as handled); setReservedFlag really reserves the SODIM
// rows, and the real history display follows the target.
class AcquisitionRig {
public:
    explicit AcquisitionRig(const QString& type, Engine targetEngine = Engine::Sqlite,
                            TargetFixture::Reach reach = TargetFixture::Reach::Native);

    bool isReady() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // One sample of `machine` (a null QString: no machine value) with one measured individual;
    // returns its key as the scan reports it.
    std::optional<QString> addSample(const QDateTime& time, const QString& machine = "M1");
    // Runs ScanSource and returns the event box's lines.
    QStringList scan();
    // A scanner wired as `scanner` is, as a restarted program has it: no memory of its own.
    SourceScanner restartedScanner();
    // The sample times ("HH:mm:ss") of the records handed to the save, in order.
    QStringList savedTimes() const;

    SourceFixture source;
    TargetFixture target;
    ManualClock clock{QDateTime(QDate(2024, 3, 2), QTime(12, 0))};
    Settings settings;
    SourceType sourceType;
    CurrentDefaults defaults;
    ResolvedMapRows mapping;
    HandledSamples handled;
    DiagnosticLogs logs;
    EventBox events;
    BatchDefaults batchDefaults;
    BatchHistory history;
    SampleReader reader;
    SourceScanner scanner;

    QList<BatchRecord> saved;
    QList<SaveOutcome> nextOutcomes;     // what the save reports, in turn; Saved once used up
    bool failedSaveClosesTarget = false; // a failed save lost its target connection
    QList<qint32> reserved;
    QStringList hookCalls;               // "state off", "state on", "events", "save"
    std::function<bool()> stopRequested; // a close request, asked between samples

private:
    AcquisitionContext context();
    BatchSteps batchSteps();
    ScanHooks scanHooks();
    SaveOutcome save(const BatchRecord& record);
    void reserve(qint32 reservedCounter);
    bool seedTarget();
    void fail(const QString& message);

    QString m_error;
    qint32 m_nextKey = 100;
};

// What the scan tests share (a namespace of its own, which only they use).
namespace ScanCases {
// The first event line of a scan at the rig's clock.
inline const QString ScanLine = QStringLiteral("Scan for new samples at 12:00:00");
// A time of the rig's day ("HH:mm:ss").
QDateTime at(const QString& timeOfDay);
// The event lines of a sample that completed as batch kcInspBatch within the second.
QStringList completed(int kcInspBatch);
// The batches in the rig's target; -1 when it cannot be read.
qint64 batchCount(AcquisitionRig& rig);
} // namespace ScanCases

} // namespace tqc
