/*
 * Builds a throwaway SQLite source database from a layout's schema and lets tests fill it with
 * samples in that layout's tables. The constructor checks that the layout name is known, creates
 * the file from the layout's source schema and opens it. Each add helper first checks through
 * isType that it fits the layout, then writes rows through insert or the database's
 * insertReturningKey. A failure stores a message in m_error through fail or failed and returns
 * false or nullopt.
 */
#include "SourceFixture.h"

#include "SqliteTestFile.h"
#include "settings/Settings.h"
#include "source/SourceType.h"

namespace tqc {

SourceFixture::SourceFixture(const QString& dbSourceType)
    : m_type(dbSourceType)
    , m_file(std::make_unique<SqliteTestFile>(QStringLiteral("source.db"))) {
    // Only whether the name is known is used here.
    if (!sourceTypeNamed(dbSourceType, 0)) {
        fail(QStringLiteral("Not a source type: \"%1\"").arg(dbSourceType));
        return;
    }
    // Schema files are named by the lower-case layout, e.g. source/kc.sql for KC.
    if (!m_file->createFromSchema(QStringLiteral("source/%1.sql").arg(dbSourceType.toLower()))) {
        fail(m_file->error());
        return;
    }
    if (!m_db.open(m_file->spec()))
        failed();
}

SourceFixture::~SourceFixture() = default;

QString SourceFixture::path() const {
    return m_file->path();
}

ConnectionParameters SourceFixture::spec() const {
    return m_file->spec();
}

void SourceFixture::useAsSource(Settings& settings) const {
    settings.mapping.dbSourceType = m_type;
    settings.connections.dbSourceConnOption = 0;
    settings.connections.dbSourceFile = path();
}

bool SourceFixture::addSodimSample(qint32 reservedCounter, const QDateTime& time,
                                   const Columns& header, const QList<Columns>& rods,
                                   bool reserved) {
    if (!isType({QLatin1String("SODIM")}))
        return false;
    // SODIM keeps header and rods in one table, so each rod row repeats the header columns. RodID
    // counts from 1 and IsLastRod is set on the final rod only. An empty list stores nothing and
    // still returns true.
    for (qsizetype i = 0; i < rods.size(); ++i) {
        Columns row = header;
        row.insert(rods.at(i));
        row.insert(QStringLiteral("ReservedCounter"), reservedCounter);
        row.insert(QStringLiteral("DateTime"), time);
        row.insert(QStringLiteral("RodID"), i + 1);
        row.insert(QStringLiteral("IsLastRod"), i + 1 == rods.size() ? 1 : 0);
        row.insert(QStringLiteral("ReservedFlag"), reserved ? 1 : 0);
        if (!insert(QStringLiteral("QualityTests"), row))
            return false;
    }
    return true;
}

bool SourceFixture::addKcSample(qint32 sampleNumber, const QDateTime& time, const Columns& header,
                                const QList<Columns>& rods) {
    if (!isType({QLatin1String("KC")}))
        return false;
    // Writes one SampleData row, then one RodData row per rod, numbered from 1 under the same
    // SampleNumber.
    Columns sample = header;
    sample.insert(QStringLiteral("SampleNumber"), sampleNumber);
    sample.insert(QStringLiteral("Time"), time);
    if (!insert(QStringLiteral("SampleData"), sample))
        return false;
    for (qsizetype i = 0; i < rods.size(); ++i) {
        Columns rod = rods.at(i);
        rod.insert(QStringLiteral("SampleNumber"), sampleNumber);
        rod.insert(QStringLiteral("Rod"), i + 1);
        if (!insert(QStringLiteral("RodData"), rod))
            return false;
    }
    return true;
}

std::optional<qint32> SourceFixture::addLoadedSample(const QDateTime& time, const Columns& header,
                                                     const QList<Columns>& individuals) {
    if (!isType({QLatin1String("SNUS"), QLatin1String("QTM")}))
        return std::nullopt;
    Columns sample = header;
    sample.insert(QStringLiteral("DateTime"), time);
    // The database chooses SampleID, and each individual row is then tied to it with IndvID
    // counting from 1.
    const auto key = m_db.insertReturningKey(QStringLiteral("SampleData"), sample.keys(),
                                             sample.values(), QStringLiteral("SampleID"));
    if (!key) {
        failed();
        return std::nullopt;
    }
    const auto sampleId = qint32(*key);
    for (qsizetype i = 0; i < individuals.size(); ++i) {
        Columns individual = individuals.at(i);
        individual.insert(QStringLiteral("SampleID"), sampleId);
        individual.insert(QStringLiteral("IndvID"), i + 1);
        if (!insert(QStringLiteral("SampleIndv"), individual))
            return std::nullopt;
    }
    return sampleId;
}

bool SourceFixture::addNeoBatch(const QString& batchId, const QDateTime& start,
                                const QString& makerName, const QList<Columns>& results,
                                const NeoBatchState& state) {
    if (!isType({QLatin1String("NEO")}))
        return false;
    const auto maker = makerId(makerName);
    if (!maker)
        return false;
    const Columns batch{{QStringLiteral("BatchID"), batchId},
                        {QStringLiteral("DateTimeStart"), start},
                        {QStringLiteral("MakerID"), *maker},
                        {QStringLiteral("IsDeleted"), state.IsDeleted ? 1 : 0},
                        {QStringLiteral("IsComplete"), state.IsComplete ? 1 : 0},
                        {QStringLiteral("CollectionType"), state.CollectionType}};
    if (!insert(QStringLiteral("Batch"), batch))
        return false;
    for (qsizetype i = 0; i < results.size(); ++i) {
        Columns measures = results.at(i);
        // Created is taken out so only measure names reach addNeoResult. Without it, result i is
        // stamped i + 1 seconds after start, e.g. the first at start + 1 s.
        const QVariant created = measures.take(QStringLiteral("Created"));
        if (!addNeoResult(batchId, created.isValid() ? created.toDateTime() : start.addSecs(i + 1),
                          measures))
            return false;
    }
    return true;
}

bool SourceFixture::addNeoResult(const QString& batchId, const QDateTime& created,
                                 const Columns& measures) {
    const auto resultId = m_db.insertReturningKey(
        QStringLiteral("Result"), {QStringLiteral("Batchid"), QStringLiteral("Created")},
        {batchId, created}, QStringLiteral("ResultId"));
    if (!resultId)
        return failed();
    for (auto measure = measures.cbegin(); measure != measures.cend(); ++measure) {
        // Unknown names fail here because the INSERT ... SELECT below copies zero rows when no
        // ParamName matches, and so would store nothing without an error.
        if (!neoMeasureNames().contains(measure.key()))
            return fail(QStringLiteral("Not a NEO measure: \"%1\"").arg(measure.key()));
        const bool stored =
            m_db.exec(QStringLiteral("INSERT INTO ResultNumericValue (ResultId, ParamDefinitionId, "
                                     "NumericValue) SELECT ?, ParamDefinitionId, ? "
                                     "FROM ResultParamDefinition WHERE ParamName = ?"),
                      {*resultId, measure.value(), measure.key()});
        if (!stored)
            return failed();
    }
    return true;
}

std::optional<qint64> SourceFixture::makerId(const QString& makerName) {
    const auto known = m_db.queryValue(
        QStringLiteral("SELECT MakerID FROM Maker WHERE MakerName = ?"), {makerName});
    if (!known) {
        failed();
        return std::nullopt;
    }
    // A maker not yet stored comes back as an invalid value and is added. Reusing a found id keeps
    // one Maker row per name across batches.
    if (known->isValid())
        return known->toLongLong();
    const auto added =
        m_db.insertReturningKey(QStringLiteral("Maker"), {QStringLiteral("MakerName")}, {makerName},
                                QStringLiteral("MakerID"));
    if (!added)
        failed();
    return added;
}

bool SourceFixture::isType(std::initializer_list<QLatin1String> types) {
    for (QLatin1String type : types) {
        if (m_type == type)
            return true;
    }
    return fail(QStringLiteral("This helper does not fit a %1 source").arg(m_type));
}

bool SourceFixture::insert(const QString& table, const Columns& columns) {
    QStringList names;
    QStringList marks;
    for (const QString& column : columns.keys()) {
        // The dialect quotes each column name, and a name it rejects stops the insert before any
        // SQL is run.
        const auto quoted = m_db.dialect().quoteIdentifier(column);
        if (!quoted)
            return fail(QStringLiteral("Not a column name: \"%1\"").arg(column));
        names << *quoted;
        marks << QStringLiteral("?");
    }
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    // failed() records the database's error and returns false, so the result is the exec's
    // success.
    return m_db.exec(sql, columns.values()) || failed();
}

bool SourceFixture::fail(const QString& message) {
    m_error = message;
    return false;
}

bool SourceFixture::failed() {
    return fail(m_db.firstErrorText());
}

} // namespace tqc
