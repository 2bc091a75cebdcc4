/*
 * Test doubles for the relay's process and clock calls, and a rig that wires an AppStatus to a
 * target database, a temporary program folder holding a settings file, and a manual clock. row,
 * rowCount and leave read and overwrite xlogAppStatus directly, keyed by workstation and device.
 */
#include "StatusRig.h"

#include "db/StatusRow.h"

#include <QFile>

namespace tqc {

bool RecordingRunner::startDetached(const QString& program, const QStringList& arguments,
                                    QString& error) {
    // The program goes first so each entry is a whole command line; refused calls are recorded
    // too.
    started.append(QStringList{program} + arguments);
    if (refuse)
        error = QStringLiteral("refused");
    return !refuse;
}

bool ManualClockSetter::setLocalDateTime(const QDateTime& local, QString& error) {
    set.append(local);
    if (refuse) {
        error = QStringLiteral("Operation not permitted");
        return false;
    }
    // Only an accepted set moves the clock, so after a refusal now() is unchanged.
    m_clock.setNow(local);
    return true;
}

// status is the last member, so target, runner and clockSetter already exist here; the first
// callback reads newestBatch at each call.
StatusRig::StatusRig(Engine engine, CommandRunner* ownRunner)
    : target(engine)
    , status(context, target.db(), ownRunner ? *ownRunner : runner, clockSetter,
             {[this] { return newestBatch; }, [] { return qint16(3); }}, {}) {
    context.AppFolder = folder.path();
    context.StartDate = clock.now();
    context.workstation.ComputerName = QStringLiteral("WS1");
    context.settings.mapping.DeviceCode = QStringLiteral("DEV1");
    QFile ini(context.iniPath());
    if (ini.open(QIODevice::WriteOnly))
        ini.write(StatusRigSettings);
}

StatusRowKey StatusRig::key() const {
    return {context.workstation.ComputerName, context.settings.mapping.DeviceCode};
}

QSqlRecord StatusRig::row() {
    const std::optional<Rows> rows = selectStatusRow(target.db(), key(), QStringLiteral("*"));
    // A failed query and a missing row both give an empty record.
    return rows && !rows->isEmpty() ? rows->first() : QSqlRecord();
}

int StatusRig::rowCount() {
    // A failed count gives -1, which no real row count equals.
    return target.db()
        .queryValue(QStringLiteral("SELECT COUNT(*) FROM xlogAppStatus"))
        .value_or(QVariant(-1))
        .toInt();
}

bool StatusRig::leave(const QString& mode, const QVariant& recent) {
    return updateStatusRow(target.db(), key(),
                           {QStringLiteral("strMode"), QStringLiteral("strRecent")},
                           {mode, recent});
}

} // namespace tqc
