#pragma once

#include "ManualClock.h"
#include "TargetFixture.h"
#include "control/AppContext.h"
#include "control/AppStatus.h"
#include "platform/CommandRunner.h"
#include "platform/SystemClockSetter.h"

#include <QSqlRecord>
#include <QTemporaryDir>

namespace tqc {

// Starts nothing: remembers each program and its arguments.
class RecordingRunner final : public CommandRunner {
public:
    bool startDetached(const QString& program, const QStringList& arguments,
                       QString& error) override;
    QList<QStringList> started; // program first
    bool refuse = false;
};

// Moves a ManualClock instead of this machine's clock, or refuses as the system does without
// CAP_SYS_TIME.
class ManualClockSetter final : public SystemClockSetter {
public:
    explicit ManualClockSetter(ManualClock& clock)
        : m_clock(clock) {}
    bool setLocalDateTime(const QDateTime& local, QString& error) override;
    QList<QDateTime> set;
    bool refuse = false;

private:
    ManualClock& m_clock;
};

// The settings file a StatusRig starts with.
inline constexpr char StatusRigSettings[] =
    "[Data Collection]\nPollRate=45\n[Connections]\ndbTargetPassword=lanterns47\n";

// One relay's status row on a real target database of `engine`: workstation "WS1", device "DEV1",
// a settings file in a temporary program folder, newest batch 42 saved with a delay of 3 seconds.
//     StatusRig rig(Engine::Sqlite);
//     QVERIFY2(rig.isReady(), qPrintable(rig.target.error()));
//     rig.status.LogAppStatus(StatusWrite::Periodic, "Running");
//     QCOMPARE(rig.row().value("strMode").toString(), "Running");
struct StatusRig {
    explicit StatusRig(Engine engine, CommandRunner* runner = nullptr);

    bool isReady() const { return target.isReady() && folder.isValid(); }
    StatusRowKey key() const;
    QSqlRecord row(); // the relay's row; empty when there is none
    int rowCount();   // rows of xlogAppStatus
    bool leave(const QString& mode, const QVariant& recent = {}); // as the administrator does

    ManualClock clock;
    QTemporaryDir folder;
    AppContext context{clock};
    TargetFixture target;
    RecordingRunner runner;
    ManualClockSetter clockSetter{clock};
    qint32 newestBatch = 42;
    AppStatus status;
};

} // namespace tqc
