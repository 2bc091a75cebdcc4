/*
 * Checks the values the relay stored for each sample relayed once or excluded against that
 * sample's source rows, in rounds of up to 200 batches. compareValues picks the verdicts that have
 * exactly one batch and queues their indices. For each round it reads the stored individual values
 * and statistics of those batches in two statements, then hands each verdict to ValueComparison.
 * ValueComparison reads the sample's source rows through its machine's mapping, rounds them with
 * each item's format, and compares them place by place and statistic by statistic. Item formats
 * are read once before any round, and resolved mappings are cached per machine across all rounds;
 * the first unreadable database stops the whole run.
 */
#include "ReconcileValues.h"

#include "batch/IndividualValues.h"
#include "batch/ItemStatistics.h"
#include "db/Database.h"
#include "log/DiagnosticLogs.h"
#include "settings/Settings.h"
#include "source/CurrentDefaults.h"
#include "source/MappedItems.h"
#include "source/MeasurementMapping.h"
#include "source/SourceType.h"
#include "source/SourceValues.h"

#include <QHash>
#include <QMap>
#include <QStringList>

#include <cmath>
#include <map>

namespace tqc {

namespace {

// Batches whose stored rows one read fetches: few statements, each well below every engine's
// limit of bound values.
constexpr int BatchesPerRead = 200;
// Differences named in one sample's detail; the rest are counted.
constexpr int DifferencesNamed = 4;

using ItemCounter = std::pair<qint16, qint16>;

// The stored rows of one batch. A batch absent from the target reads as an empty StoredBatch, so
// every source value of its sample is reported as not stored.
struct StoredBatch {
    // Keyed by item and counter; std::map keeps them ordered by item, then counter.
    std::map<ItemCounter, double> values;
    QHash<qint16, QVariantList> statistics; // Minimum, Maximum, Mean, SD, CoV, Rng, intSize
};

// Names of the first six stored statistic columns, in the order readStored selects them and
// compareStatistics indexes them; the seventh, intSize, is compared on its own.
const char* const StatisticNames[] = {"Minimum", "Maximum", "Mean", "SD", "CoV", "Rng"};

// One placeholder per bound value; for example, a count of 3 gives " IN (?,?,?)".
QString inClause(qsizetype count) {
    return QStringLiteral(" IN (") + QStringList(count, QStringLiteral("?")).join(u',') + u')';
}

// The stored values and statistics of `batches`; nothing when the target cannot be read.
std::optional<QHash<qint32, StoredBatch>> readStored(Database& target,
                                                     const QList<qint32>& batches) {
    // Each batch id is bound as one value, so the statement's placeholders grow with the batch
    // count, which BatchesPerRead caps at 200.
    QVariantList ids;
    for (const qint32 id : batches)
        ids << id;
    const auto values = target.queryValues(
        QStringLiteral("SELECT kcInspBatch, kcInspItem, InspCounter, InspValue FROM "
                       "xdatInspBatchIndv WHERE kcInspBatch") +
            inClause(ids.size()),
        ids);
    if (!values)
        return std::nullopt;
    const auto statistics = target.queryValues(
        QStringLiteral("SELECT kcInspBatch, kcInspItem, Minimum, Maximum, Mean, SD, CoV, Rng, "
                       "intSize FROM xdatInspBatchStat WHERE kcInspBatch") +
            inClause(ids.size()),
        ids);
    if (!statistics)
        return std::nullopt;
    QHash<qint32, StoredBatch> stored;
    // Columns follow the SELECT: 0 batch, 1 item, 2 counter, 3 value; item and counter are
    // narrowed to qint16 to match ItemCounter.
    for (const QVariantList& row : values->rows)
        stored[row.at(0).toInt()].values[{qint16(row.at(1).toInt()), qint16(row.at(2).toInt())}] =
            row.at(3).toDouble();
    // row.mid(2) keeps the six statistics and intSize, indices 0 to 6, in the order of
    // StatisticNames.
    for (const QVariantList& row : statistics->rows)
        stored[row.at(0).toInt()].statistics.insert(qint16(row.at(1).toInt()), row.mid(2));
    return stored;
}

// Whether two numbers of an item differ within its decimal places.
bool differ(double expected, double stored, const ValueFormat& format) {
    // Half a unit in the last decimal place, less 1e-12 so that a gap that is exactly half a unit
    // still counts after floating-point error. With 2 decimals the limit is 0.005: 1.234 against
    // 1.23 does not differ, and 1.235 against 1.23 does.
    return std::abs(expected - stored) >= 0.5 * std::pow(10.0, -format.decimals()) - 1e-12;
}

// Twelve significant digits, so a value prints without the noise of its binary form.
QString number(double value) {
    return QString::number(value, 'g', 12);
}

// Compares one sample at a time against its stored batch; readFormats must succeed before compare
// is called.
class ValueComparison {
public:
    ValueComparison(Database& source, Database& target, const SourceType& type,
                    const Settings& settings)
        : m_source(source)
        , m_target(target)
        , m_type(type)
        , m_settings(settings) {}

    // The item formats; false when the target cannot be read.
    bool readFormats() {
        const auto rows =
            m_target.queryValues(QStringLiteral("SELECT kcInspItem, strFormat FROM xlutInspItem"));
        if (!rows)
            return false;
        for (const QVariantList& row : rows->rows)
            m_formats.insert(qint16(row.at(0).toInt()), row.at(1).toString());
        return true;
    }

    // Why the last comparison could not be made.
    const QString& failure() const { return m_failure; }

    // False when a database cannot be read (why in failure()).
    bool compare(SampleVerdict& verdict, const StoredBatch& stored) {
        const MappedItems* items = itemsFor(verdict.machine);
        if (!items) {
            m_failure = QStringLiteral("the central database cannot be read: ") +
                        m_target.lastError().description;
            return false;
        }
        // Set before any difference is looked for, so a sample whose mapping cannot be used still
        // counts as compared and is reported as differing.
        verdict.valuesCompared = true;
        if (!items->error.isEmpty())
            return differs(verdict,
                           {QStringLiteral("the mapping cannot be used: ") + items->error});
        // A failure other than the two below is not handled here; the comparison goes on with
        // whatever values were read.
        const SourceValues read = readSourceValues(m_source, m_type, verdict.key, items->items);
        if (read.failure == SourceValues::Failure::SourceUnreadable) {
            m_failure =
                QStringLiteral("the source cannot be read: ") + m_source.lastError().description;
            return false;
        }
        if (read.failure == SourceValues::Failure::RowsMisfit)
            return differs(verdict, {read.misfit});

        // Rounded source values keyed by item and counter, plus each item's values in the order
        // they were read, for the statistics.
        QStringList differences;
        std::map<ItemCounter, double> expected;
        QList<qint16> itemOrder;
        QHash<qint16, QList<double>> itemValues;
        for (const IndvValue& value : read.sample.values) {
            // Rounded with the item's format before any comparison, so a source value differs only
            // when its rounded form does.
            const double rounded = m_formats.itemFormat(value.kcInspItem).round(value.InspValue);
            expected[{value.kcInspItem, value.InspCounter}] = rounded;
            if (!itemValues.contains(value.kcInspItem))
                itemOrder << value.kcInspItem;
            itemValues[value.kcInspItem] << rounded;
        }
        // Source places the batch lacks or holds with a different value.
        for (const auto& [place, value] : expected) {
            const auto found = stored.values.find(place);
            const QString where =
                QStringLiteral("item %1 row %2").arg(place.first).arg(place.second);
            if (found == stored.values.end())
                differences << where + QStringLiteral(": source %1, not stored").arg(number(value));
            else if (differ(value, found->second, m_formats.itemFormat(place.first)))
                differences << where + QStringLiteral(": source %1, stored %2")
                                           .arg(number(value), number(found->second));
        }
        // Stored places the source does not have.
        for (const auto& [place, value] : stored.values) {
            if (!expected.contains(place))
                differences << QStringLiteral("item %1 row %2: stored %3, not in the source")
                                   .arg(place.first)
                                   .arg(place.second)
                                   .arg(number(value));
        }
        compareStatistics(itemOrder, itemValues, stored, differences);
        // A sample with no differences leaves valuesDiffer false; either way the comparison
        // succeeded and returns true.
        return differences.isEmpty() ? true : differs(verdict, differences);
    }

private:
    void compareStatistics(const QList<qint16>& itemOrder,
                           const QHash<qint16, QList<double>>& itemValues,
                           const StoredBatch& stored, QStringList& differences) const {
        for (const qint16 item : itemOrder) {
            const ValueFormat& format = m_formats.itemFormat(item);
            // Recomputed from the rounded source values, so the figures should match what the
            // relay stored from the same input.
            const ItemStatistics expected = computeItemStatistics(itemValues.value(item), format);
            const auto found = stored.statistics.constFind(item);
            if (found == stored.statistics.constEnd()) {
                differences << QStringLiteral("item %1: no statistics stored").arg(item);
                continue;
            }
            // In StatisticNames order, so index i names and locates the same statistic in both
            // lists.
            const double figures[] = {expected.Minimum.number, expected.Maximum.number,
                                      expected.Mean.number,    expected.SD.number,
                                      expected.CoV.number,     expected.Rng.number};
            for (int i = 0; i < 6; ++i) {
                const double storedFigure = found->at(i).toDouble();
                if (differ(figures[i], storedFigure, format))
                    differences << QStringLiteral("item %1 %2: source %3, stored %4")
                                       .arg(item)
                                       .arg(QLatin1String(StatisticNames[i]), number(figures[i]),
                                            number(storedFigure));
            }
            // The count is compared exactly, not within decimal places.
            if (found->at(6).toInt() != expected.intSize)
                differences << QStringLiteral("item %1 intSize: source %2, stored %3")
                                   .arg(item)
                                   .arg(expected.intSize)
                                   .arg(found->at(6).toInt());
        }
        // Items that have statistics stored but no source values at all.
        for (auto it = stored.statistics.constBegin(); it != stored.statistics.constEnd(); ++it) {
            if (!itemValues.contains(it.key()))
                differences
                    << QStringLiteral("item %1: statistics stored without values").arg(it.key());
        }
    }

    // Always returns true: a difference is a verdict, not a read failure. Names at most
    // DifferencesNamed differences; with 6 the detail lists 4 and ends "2 more".
    static bool differs(SampleVerdict& verdict, const QStringList& differences) {
        verdict.valuesDiffer = true;
        QStringList named = differences.mid(0, DifferencesNamed);
        if (differences.size() > DifferencesNamed)
            named << QStringLiteral("%1 more").arg(differences.size() - DifferencesNamed);
        verdict.detail = named.join(QStringLiteral("; "));
        return true;
    }

    // The mapping as the relay resolves it for the machine, once per machine; null when the
    // target cannot be read.
    const MappedItems* itemsFor(const QString& machine) {
        // Cached by lower-cased machine, so "M1" and "m1" share one resolution.
        const QString key = machine.toLower();
        if (const auto found = m_items.constFind(key); found != m_items.constEnd())
            return &*found;
        ResolvedMapRows resolved;
        CurrentDefaults defaults;
        // A failed resolution is not cached, so the next sample of that machine tries again.
        if (!MapInspItem(machine, m_target, m_settings, resolved, defaults, m_logs))
            return nullptr;
        return &*m_items.insert(key, activeMappedItems(resolved));
    }

    Database& m_source;
    Database& m_target;
    const SourceType& m_type;
    const Settings& m_settings;
    DiagnosticLogs m_logs;
    ItemFormats m_formats;
    QHash<QString, MappedItems> m_items;
    QString m_failure;
};

// Only a sample with exactly one batch, relayed once or excluded, has a single stored batch to
// compare with.
bool compared(const SampleVerdict& verdict) {
    return verdict.batches.size() == 1 && (verdict.outcome == ReconcileOutcome::RelayedOnce ||
                                           verdict.outcome == ReconcileOutcome::Excluded);
}

} // namespace

bool compareValues(Database& source, Database& target, const SourceType& type,
                   const Settings& settings, QList<SampleVerdict>& verdicts,
                   const std::function<void(qsizetype done)>& progress, QString& error) {
    ValueComparison comparison(source, target, type, settings);
    if (!comparison.readFormats()) {
        error = QStringLiteral("the central database cannot be read: ") +
                target.lastError().description;
        return false;
    }
    // Indices into verdicts waiting for the next combined read; they grow in order, so last() is
    // the furthest verdict reached.
    QList<qsizetype> pending;
    const auto comparePending = [&]() {
        QList<qint32> batches;
        for (const qsizetype i : pending)
            batches << verdicts[i].batches.first();
        const auto stored = readStored(target, batches);
        if (!stored) {
            error = QStringLiteral("the central database cannot be read: ") +
                    target.lastError().description;
            return false;
        }
        for (const qsizetype i : pending) {
            SampleVerdict& verdict = verdicts[i];
            // A batch with no stored rows reads as an empty StoredBatch.
            if (!comparison.compare(verdict, stored->value(verdict.batches.first()))) {
                error = comparison.failure();
                return false;
            }
        }
        // Reports verdicts walked through, skipped ones included: for example, after index 499 it
        // reports 500.
        if (progress)
            progress(pending.last() + 1);
        pending.clear();
        return true;
    };
    for (qsizetype i = 0; i < verdicts.size(); ++i) {
        if (!compared(verdicts[i]))
            continue;
        pending << i;
        // Flushes as soon as the round is full so one read never binds more than BatchesPerRead
        // ids.
        if (pending.size() == BatchesPerRead && !comparePending())
            return false;
    }
    // The last, partial round.
    return pending.isEmpty() || comparePending();
}

} // namespace tqc
