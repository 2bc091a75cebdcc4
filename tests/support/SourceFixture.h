#pragma once

#include "db/ConnectionParameters.h"
#include "db/Database.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tqc {

class SqliteTestFile;
struct Settings;

// Column name -> value of one source row; names are checked and quoted, values bound.
using Columns = QVariantMap;

// Flags of a NEO batch; the defaults make a batch the relay reads.
struct NeoBatchState {
    bool IsDeleted = false;
    bool IsComplete = true;
    QString CollectionType = QStringLiteral("Normal");
};

// A source database of one type ("SODIM", "KC", "QTM", "NEO", "SNUS") in an SQLite file in a
// temporary folder, made from schema/source/<type>.sql, with helpers that store samples the way
// the instrument (or, for SNUS and QTM, the data-file loader) does. Every helper returns false
// (or nothing) on failure and leaves the reason in error():
//
//     SourceFixture source("KC");
//     QVERIFY2(source.isReady(), qPrintable(source.error()));
//     QVERIFY2(source.addKcSample(101, when, {{"Machine", "M1"}},
//                                 {{{"Weight", 0.71}}, {{"Weight", 0.72}}}),
//              qPrintable(source.error()));
//     source.useAsSource(settings); // the relay's settings now point at this file
class SourceFixture {
public:
    explicit SourceFixture(const QString& dbSourceType);
    ~SourceFixture();
    SourceFixture(const SourceFixture&) = delete;
    SourceFixture& operator=(const SourceFixture&) = delete;

    bool isReady() const { return m_db.isOpen(); }
    const QString& error() const { return m_error; }
    const QString& type() const { return m_type; }
    QString path() const;
    ConnectionParameters spec() const;          // for a connection of your own
    Database& db() { return m_db; }             // the fixture's own open connection
    void useAsSource(Settings& settings) const; // local file source of this type

    // SODIM: one QualityTests row per rod, RodID 1..n in order, IsLastRod = 1 on the last; the
    // header columns (e.g. Machine, Product) are written on every rod.
    bool addSodimSample(qint32 reservedCounter, const QDateTime& time, const Columns& header,
                        const QList<Columns>& rods, bool reserved = false);

    // KC: one SampleData row and one RodData row per rod, Rod 1..n in order.
    bool addKcSample(qint32 sampleNumber, const QDateTime& time, const Columns& header,
                     const QList<Columns>& rods);

    // SNUS and QTM: one SampleData row, whose SampleID the database assigns and which is
    // returned, and one SampleIndv row per individual, IndvID 1..n in order.
    std::optional<qint32> addLoadedSample(const QDateTime& time, const Columns& header,
                                          const QList<Columns>& individuals);

    // NEO: one Batch row made by the named maker (added to Maker when new) and one Result per
    // entry of results, holding the measure values named by its keys (see neoMeasureNames()).
    // A result's Created time is the batch start plus its position in seconds (1, 2, ...) unless
    // the entry gives its own "Created" date-time.
    bool addNeoBatch(const QString& batchId, const QDateTime& start, const QString& makerName,
                     const QList<Columns>& results, const NeoBatchState& state = {});

private:
    bool isType(std::initializer_list<QLatin1String> types);
    bool insert(const QString& table, const Columns& columns);
    std::optional<qint64> makerId(const QString& makerName);
    bool addNeoResult(const QString& batchId, const QDateTime& created, const Columns& measures);
    bool fail(const QString& message);
    bool failed();

    QString m_type;
    std::unique_ptr<SqliteTestFile> m_file;
    Database m_db;
    QString m_error;
};

} // namespace tqc
