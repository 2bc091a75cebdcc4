/*
 * Wires a source of one type and a seeded target into the acquisition objects the way the program
 * does, then lets tests add samples, run a scan and inspect what the save step was given. Members
 * are built in their header order, so batchDefaults, history, reader and scanner are made from
 * target.db() and the shared settings, logs and clock before the constructor body fills in the
 * settings. The reader and scanner get step and hook lambdas that capture this, so a copied rig
 * would still call back into the original. save records every record it gets, takes its result
 * from nextOutcomes and, when it saves, inserts the header row into xdatInspBatch so later scans
 * see it.
 */
#include "AcquisitionRig.h"

namespace tqc {

AcquisitionRig::AcquisitionRig(const QString& type, Engine targetEngine, TargetFixture::Reach reach)
    : source(type)
    , target(targetEngine, reach)
    , batchDefaults(target.db(), settings, defaults, logs)
    , history(target.db(), settings, logs, clock)
    , reader(context(), batchDefaults, batchSteps())
    , scanner(context(), reader, events, scanHooks()) {
    // When either fixture failed to open, its message goes to fail and the settings stay unfilled,
    // so isReady() reports false; when both failed, the source's error is the one kept.
    if (!source.isReady() || !target.isReady()) {
        fail(source.isReady() ? target.error() : source.error());
        return;
    }
    source.useAsSource(settings);
    target.useAsTarget(settings);
    settings.mapping.DeviceCode = QStringLiteral("D1");
    // With the machine taken from the source, the machine field name must match the column the
    // sample is written with: MakerName for NEO, Machine for every other type.
    settings.mapping.MachineOption = 0;
    settings.mapping.MachineField =
        type == QLatin1String("NEO") ? QStringLiteral("MakerName") : QStringLiteral("Machine");
    // Row 1 is marked active with "-1" and maps the source field Weight to library item 12, the
    // item seedTarget adds.
    settings.mapping.MapRows[0].Active = QStringLiteral("-1");
    settings.mapping.MapRows[0].Field = QStringLiteral("Weight");
    settings.mapping.MapRows[0].Item = QStringLiteral("12");
    // type must be a name sourceTypeNamed knows, since the result is dereferenced without a check.
    sourceType = *sourceTypeNamed(type, settings.collection.ScanSamples);
    logs.setEnabled(true);
    if (!seedTarget())
        fail(target.error());
}

QDateTime ScanCases::at(const QString& timeOfDay) {
    return QDateTime(QDate(2024, 3, 2), QTime::fromString(timeOfDay, QStringLiteral("HH:mm:ss")));
}

// The zero elapsed time matches a sample the manual clock sees finish within the same second.
QStringList ScanCases::completed(int kcInspBatch) {
    return {ScanLines::Processing,
            QStringLiteral("Sample completed (Batch ID %1)").arg(kcInspBatch),
            QStringLiteral("Time (sec) = 0")};
}

// An empty optional from queryValue becomes -1, so an unreadable target is told apart from an
// empty one, which gives 0.
qint64 ScanCases::batchCount(AcquisitionRig& rig) {
    return rig.target.db()
        .queryValue(QStringLiteral("SELECT COUNT(*) FROM xdatInspBatch"))
        .value_or(-1)
        .toLongLong();
}

AcquisitionContext AcquisitionRig::context() {
    return {settings, sourceType, source.db(), target.db(), defaults,
            mapping,  handled,    logs,        clock};
}

// The reader's four steps: save a record, reserve a source row, refresh the history, and read the
// batch ID the history shows.
BatchSteps AcquisitionRig::batchSteps() {
    return {[this](const BatchRecord& record) { return save(record); },
            [this](qint32 reservedCounter) { reserve(reservedCounter); },
            [this] { history.UpdateHistory(); }, [this] { return history.shownBatchId(); }};
}

// Each hook logs to hookCalls, so tests can check the order of state toggles, event processing and
// saves.
ScanHooks AcquisitionRig::scanHooks() {
    ScanHooks hooks;
    hooks.setStateChecksEnabled = [this](bool on) {
        hookCalls << (on ? QStringLiteral("state on") : QStringLiteral("state off"));
    };
    hooks.ProcessEvents = [this] { hookCalls << QStringLiteral("events"); };
    // An empty std::function tests false, so no stop is requested until a test sets one.
    hooks.StopRequested = [this] { return stopRequested && stopRequested(); };
    return hooks;
}

// The && chain stops at the first failed insert and leaves the fixture's error for the
// constructor. Rows are added in dependency order: product type 3 before the product and machine
// that use it, library item 12 before item 120.
bool AcquisitionRig::seedTarget() {
    return target.addProductType(3, "Cigarette") && target.addProduct("P1", 3, 0, "Plain 85") &&
           target.addMachine({.kcMachine = "M1",
                              .kcProduct = "P1",
                              .kcUDF1 = "U1",
                              .kcUDF2 = "U2",
                              .kcProductType = 3,
                              .dtActivation = QDateTime(QDate(2024, 1, 10), QTime(6, 0))}) &&
           target.addInspItemLib(12, "Weight") &&
           target.addInspItem(120, 12, 3, "0.000", "Rod weight");
}

// Keys start at 101 and rise by one per call. SODIM and KC samples use the key directly, NEO uses
// it only in the batch name (for example N101), and other types return the key their fixture
// assigned.
std::optional<QString> AcquisitionRig::addSample(const QDateTime& time, const QString& machine) {
    const qint32 key = ++m_nextKey;
    // A null machine becomes an invalid QVariant, not an empty string.
    const Columns header{{QStringLiteral("Machine"), machine.isNull() ? QVariant() : machine}};
    const QList<Columns> weights{{{QStringLiteral("Weight"), 0.71}}};
    const QString type = source.type();
    bool added = false;
    if (type == QLatin1String("SODIM"))
        added = source.addSodimSample(key, time, header, weights);
    else if (type == QLatin1String("KC"))
        added = source.addKcSample(key, time, header, weights);
    else if (type == QLatin1String("NEO"))
        return source.addNeoBatch(QStringLiteral("N%1").arg(key), time, machine, {})
                   ? std::optional(QStringLiteral("N%1").arg(key))
                   : std::nullopt;
    else if (const auto assigned = source.addLoadedSample(time, header, QList<Columns>{Columns{}}))
        return QString::number(*assigned);
    // A failed SODIM or KC insert gives nullopt, as does a loaded sample that got no key.
    return added ? std::optional(QString::number(key)) : std::nullopt;
}

QStringList AcquisitionRig::scan() {
    scanner.ScanSource();
    return events.text().split(QStringLiteral("\r\n"));
}

SourceScanner AcquisitionRig::restartedScanner() {
    return SourceScanner(context(), reader, events, scanHooks());
}

// mid(11) keeps the time part of a date-time text whose date and separator fill the first 11
// characters.
QStringList AcquisitionRig::savedTimes() const {
    QStringList times;
    for (const BatchRecord& record : saved)
        times << record.dtBatchDate.mid(11);
    return times;
}

// The record is kept before any outcome is chosen, so failed and validation-deleted saves still
// appear in saved and savedTimes.
SaveOutcome AcquisitionRig::save(const BatchRecord& record) {
    hookCalls << QStringLiteral("save");
    saved << record;
    const SaveOutcome outcome =
        nextOutcomes.isEmpty() ? SaveOutcome::Saved : nextOutcomes.takeFirst();
    // Both failure kinds skip the insert, so the next scan finds no batch for the sample.
    if (outcome == SaveOutcome::Failed || outcome == SaveOutcome::FailedForNow) {
        if (failedSaveClosesTarget)
            target.db().close();
        return outcome;
    }
    // Nothing is written; the sample is confirmed as handled by its date and both source IDs.
    if (outcome == SaveOutcome::DeletedByValidation) {
        handled.confirm(dateTimeFromDb(record.dtBatchDate), {record.SourceID, record.AltSourceID});
        return outcome;
    }
    const bool written = target.db().exec(
        QStringLiteral("INSERT INTO xdatInspBatch (dtBatchDate, kcMachine, kcProduct, kcDevice, "
                       "kcUDF1, kcUDF2, intSourceID) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        // As the batch saver writes it.
        {record.dtBatchDate, record.kcMachine, record.kcProduct,
         batchDevice(settings.mapping.DeviceCode), record.kcUDF1, record.kcUDF2, record.SourceID});
    // A failed insert replaces the queued outcome with Failed.
    return written ? outcome : SaveOutcome::Failed;
}

void AcquisitionRig::reserve(qint32 reservedCounter) {
    reserved << reservedCounter;
    source.db().exec(
        QStringLiteral("UPDATE QualityTests SET ReservedFlag = 1 WHERE ReservedCounter = ?"),
        {reservedCounter});
}

// Only the first message is kept; later calls leave it.
void AcquisitionRig::fail(const QString& message) {
    if (m_error.isEmpty())
        m_error = message;
}

} // namespace tqc
