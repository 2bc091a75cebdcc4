/*
 * Reads one sample's header row from the source, resolves its machine, mapping and defaults from
 * the target, and builds the batch record it hands to the save step. ProcessBatch runs these steps
 * in order: header read, tag check, machine, MapInspItem, GetSysDefaults, record, save. A failing
 * step returns at once with its SampleOutcome. The save, history update, reserved-flag write and
 * shown batch id come through the BatchSteps callbacks. Step times are logged only when
 * diagnostics are enabled.
 */
#include "source/SampleReader.h"

#include "db/Database.h"
#include "db/ErrorReport.h"
#include "platform/Clock.h"
#include "platform/ProgramIdentity.h"
#include "settings/Settings.h"
#include "source/BatchDefaults.h"
#include "source/CurrentDefaults.h"
#include "source/MeasurementMapping.h"
#include "source/TagText.h"

namespace tqc {

namespace {

const QString Form = QStringLiteral("frmMain");
const QString Procedure = QStringLiteral("ProcessBatch");

} // namespace

// Every brace is removed, not only those at the ends: "{AB-12}" becomes "AB-12".
QString withoutBraces(QString key) {
    key.remove(QLatin1Char('{'));
    key.remove(QLatin1Char('}'));
    return key;
}

SampleReader::SampleReader(AcquisitionContext context, BatchDefaults& defaults, BatchSteps steps)
    : m_context(context)
    , m_batchDefaults(defaults)
    , m_steps(std::move(steps)) {}

ProcessedSample SampleReader::ProcessBatch(SampleKey key, const QDateTime& dtSourceDate,
                                           const QVariant& storedTime) {
    const Settings& settings = m_context.settings;
    CurrentDefaults& defaults = m_context.defaults;
    DiagnosticLogs& logs = m_context.logs;
    // Taken before any work, so logPerformance covers the whole sample.
    const QDateTime start = m_context.clock.now();
    if (logs.enabled())
        logs.startStepClock();

    // The text key is used without braces both in the header query and in the saved record, where
    // batchRecord strips them again.
    key.AltSourceID = withoutBraces(key.AltSourceID);
    const SourceQuery query = headerQuery(m_context.sourceType, m_context.source.dialect(), key,
                                          dtSourceDate, storedTime);
    const auto header = m_context.source.query(query.sql, query.values);
    if (!header) {
        reportDbError(logs, Form, Procedure, m_context.source.lastError());
        return {SampleOutcome::SourceUnreadable};
    }
    // Gone since the scan (reserved, deleted), or a header the source type does not relay.
    if (header->isEmpty())
        return {SampleOutcome::NotFound};

    // Checked before the first look-up with them: a NUL breaks even a read on some engines.
    if (QString fault = headerTagFault(header->first()); !fault.isEmpty())
        return {SampleOutcome::DataRefused, 0, std::move(fault)};
    // With any MachineOption but 0, the machine stored in defaults is used. With 0, it is read
    // from the header, and a blank value stops the sample.
    QString machine = defaults.DefaultMachine;
    if (settings.mapping.MachineOption == 0) {
        machine = headerText(header->first(), settings.mapping.MachineField);
        if (machine.trimmed().isEmpty())
            return {SampleOutcome::NoMachine};
    }
    logStep(1);
    if (!MapInspItem(machine, m_context.target, settings, m_context.mapping, defaults, logs))
        return {SampleOutcome::TargetUnreadable};
    logStep(2);

    // Set only after the mapping was read, so a sample stopped earlier leaves the previous machine
    // in place.
    defaults.DefaultMachine = machine;
    switch (m_batchDefaults.GetSysDefaults()) {
    case SysDefaultsResult::TargetUnreadable:
        return {SampleOutcome::TargetUnreadable};
    case SysDefaultsResult::SampleCanceled:
        // Reserved, a canceled SODIM sample leaves the scan for good.
        reserveSodimSample(key);
        return {SampleOutcome::Canceled};
    case SysDefaultsResult::Loaded:
        break;
    }
    logStep(3);

    const BatchRecord record = batchRecord(header->first(), machine);
    // Performance is logged only on this path; every early return skips it.
    const ProcessedSample processed = save(record);
    if (logs.enabled())
        logs.logPerformance(Form, Procedure, start, m_context.clock.now());
    return processed;
}

void SampleReader::reserveSodimSample(const SampleKey& key) {
    if (m_context.sourceType.reservesRows && m_steps.setReservedFlag)
        m_steps.setReservedFlag(key.SourceID);
}

ProcessedSample SampleReader::save(const BatchRecord& record) {
    // A missing SaveNewBatch callback counts as a failed save.
    const SaveOutcome saved =
        m_steps.SaveNewBatch ? m_steps.SaveNewBatch(record) : SaveOutcome::Failed;
    logStep(4);
    if (saved == SaveOutcome::Failed || saved == SaveOutcome::FailedForNow)
        return {SampleOutcome::SaveFailed, 0, {}, saved == SaveOutcome::FailedForNow};
    if (m_steps.UpdateHistory)
        m_steps.UpdateHistory();
    logStep(5);
    // Without a shownBatchId callback the id is 0.
    return {SampleOutcome::Completed, m_steps.shownBatchId ? m_steps.shownBatchId() : 0};
}

BatchRecord SampleReader::batchRecord(const QSqlRecord& header, const QString& machine) {
    const Settings& settings = m_context.settings;
    const CurrentDefaults& defaults = m_context.defaults;
    const SourceType& type = m_context.sourceType;

    BatchRecord record;
    // Key and time as the header row gives them, not as the scan passed them.
    const QVariant key = header.value(type.KeyField);
    if (type.KeyIsText)
        record.AltSourceID = withoutBraces(key.toString());
    else
        record.SourceID = key.toInt();
    // The source value is read as a date-time and converted back to the form the database layer
    // binds.
    record.dtBatchDate = dateTimeToDb(dateTimeFromDb(header.value(type.TimeField)));
    record.kcMachine = machine;
    record.kcProduct = tag(header, settings.mapping.ProductOption, settings.mapping.ProductField,
                           defaults.DefaultProduct);
    record.kcUDF1 =
        tag(header, settings.mapping.UDF1Option, settings.mapping.UDF1Field, defaults.DefaultUDF1);
    record.kcUDF2 =
        tag(header, settings.mapping.UDF2Option, settings.mapping.UDF2Field, defaults.DefaultUDF2);
    return record;
}

QString SampleReader::tag(const QSqlRecord& header, qint16 option, const QString& field,
                          const QString& defaultValue) {
    // Option 0 takes the header column; any other value takes the default.
    return option == 0 ? headerText(header, field) : defaultValue;
}

QString SampleReader::headerTagFault(const QSqlRecord& header) const {
    const DataMappingSettings& mapping = m_context.settings.mapping;
    // The entries refer to the settings' own fields, which outlive the loop.
    const struct {
        qint16 option;
        const QString& field;
        const char* column;
    } tags[] = {{mapping.MachineOption, mapping.MachineField, "kcMachine"},
                {mapping.ProductOption, mapping.ProductField, "kcProduct"},
                {mapping.UDF1Option, mapping.UDF1Field, "kcUDF1"},
                {mapping.UDF2Option, mapping.UDF2Field, "kcUDF2"}};
    for (const auto& tag : tags) {
        if (tag.option != 0)
            continue; // the default from the target fits its column
        const QString fault =
            tagTextFault(m_context.target.engine(), QString::fromLatin1(tag.column),
                         header.value(tag.field).toString());
        if (!fault.isEmpty())
            return fault;
    }
    return {};
}

QString SampleReader::headerText(const QSqlRecord& header, const QString& column) {
    // A missing column is reported, and a null text is returned. For the machine, that blank text
    // then yields NoMachine.
    if (!header.contains(column)) {
        reportFault(m_context.logs, Form, Procedure,
                    QStringLiteral("The source row has no column \"%1\"").arg(column));
        return QString();
    }
    return header.value(column).toString();
}

void SampleReader::logStep(int step) {
    if (m_context.logs.enabled())
        m_context.logs.logStepTime(
            u' ' + programTitle(),
            QStringLiteral("Process Batch - %1").arg(step, 3, 10, QLatin1Char('0')));
}

} // namespace tqc
