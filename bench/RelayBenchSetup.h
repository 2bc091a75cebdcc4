#pragma once

#include "batch/BatchSaver.h"
#include "db/Database.h"
#include "log/DiagnosticLogs.h"
#include "log/EventBox.h"
#include "platform/WorkstationInfo.h"
#include "settings/Settings.h"
#include "source/CurrentDefaults.h"
#include "source/HandledSamples.h"
#include "source/SourceType.h"

#include <QTemporaryDir>

#include <optional>

namespace tqc {

// One relay set up for the benchmark: a KC source file holding one sample of `rods` rods (20
// unless told) with a value in each of the six measure columns, six active mappings, and an empty
// target built from schema/ (an SQLite file, or a fresh database on the PostgreSQL server that
// the TQC_PG_* variables name).
class RelayBenchSetup {
public:
    static constexpr int SampleRods = 20;
    static constexpr int Mappings = 6;

    explicit RelayBenchSetup(Engine targetEngine, int rods = SampleRods);
    ~RelayBenchSetup();
    RelayBenchSetup(const RelayBenchSetup&) = delete;
    RelayBenchSetup& operator=(const RelayBenchSetup&) = delete;

    bool isReady() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // The relay: one batch per call, the sample read from the source each time and dated ten
    // minutes after the previous one.
    SaveOutcome relay();
    // The floors: what a save stores, inserted straight into the target in one transaction under
    // keys of their own, in the engine's fastest form (prepared one-row inserts on SQLite,
    // multi-row inserts on the servers, statements kept prepared from one call to the next):
    // the rods x Mappings value rows only, or every row a save stores (a run, a batch header,
    // the value rows and one statistics row per item, figures computed beforehand).
    enum class Floor { ValueRows, AllRows };
    bool insertDirectly(Floor floor);
    // `count` more samples like the first, `spacingSeconds` apart, the newest stamped `newest`,
    // keyed on from the ones added before.
    bool addBacklog(int count, const QDateTime& newest, int spacingSeconds = 10);

    static bool postgresConfigured();

private:
    bool fail(const QString& what, const Database& db);
    bool createSource();
    bool createTarget(Engine engine);
    std::optional<ConnectionParameters> postgresSpec(const QString& database) const;

    int m_rods;
    QTemporaryDir m_dir;
    QString m_pgDatabase;
    QString m_error;
    QList<double> m_values;         // the sample's values, rod by rod and column by column
    QList<QVariantList> m_statRows; // Minimum .. intSize of each item, as a save stores them
    qint32 m_floorKey = 0;          // negative: generated keys never reach them
    qint64 m_relayed = 0;
    qint32 m_nextKey = 2; // after the first sample's 1

public:
    Settings settings;
    ResolvedMapRows mapping;
    SourceType type;
    CurrentDefaults defaults;
    HandledSamples handled;
    EventBox events;
    DiagnosticLogs logs;
    WorkstationIdentity workstation;
    Database source;
    Database target;
    BatchSaver saver;
};

} // namespace tqc
