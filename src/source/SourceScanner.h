#pragma once

#include "db/Database.h"
#include "source/AcquisitionContext.h"
#include "source/DuplicateTest.h"
#include "source/KeyFloor.h"
#include "source/SampleReader.h"
#include "source/ScanReport.h"
#include "source/ScannedSample.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSet>
#include <QSqlRecord>

#include <functional>
#include <optional>

namespace tqc {

class EventBox;
class ScanPager;

// The scan's own reads of the target: the device's newest batch time (where a catch-up ends
// without an age limit), and its highest relayed whole-number key (device; with the age limit,
// also the oldest batch time that counts), where the look for samples stored late starts on a
// first scan.
QString newestBatchSql();
QString highestRelayedKeySql(bool withinAgeLimit);

// What the scan needs of the main window.
struct ScanHooks {
    // tmrState: off while a sample is processed, on again when the scan ends.
    std::function<void(bool enabled)> setStateChecksEnabled;
    // Keeps the window responsive: called when a new sample starts and when it is done.
    std::function<void()> ProcessEvents = [] { QCoreApplication::processEvents(); };
    // A close request has come in (it waits for the cycle): the scan ends after the sample in
    // hand. Asked between samples, so it must be cheap.
    std::function<bool()> StopRequested;
};

// How far a source's time stamps may run ahead of this computer's clock (the two drift apart)
// before a sample counts as dated in the future and is left out of the scan.
constexpr int FutureToleranceSeconds = 5 * 60;
// How many samples one read of a catch-up asks for, at the least.
constexpr int CatchUpPageRows = 500;

// ScanSource: one pass over the newest samples of the source database (none dated after now),
// oldest first; each sample within the age limit that the target does not hold yet goes to
// ProcessBatch, and the event box tells the operator what became of it. When even the oldest of
// them is new, samples may have been missed (collection stopped, target down): the scan reads
// further back, page by page, until a relayed sample, the age limit (or, without one, the
// device's newest batch) or the source's start, and relays what it missed first, oldest first,
// at most CatchUpSamples per scan.
//
// Where the source's keys grow with insertion, the samples stored since the key floor are read
// as well, whatever their time stamps: a sample stored late (a data file that came late, a row
// written out of order) behind the window is relayed too, oldest first, also after a restart.
// The floor rises only over samples dealt with; one put off (canceled, no machine yet, held for a
// retry) is remembered beside it and offered again at each scan. Text keys (NEO) have no such
// order: there the window and the catch-up are all there is, and a sample dated behind relayed ones
// is relayed only while it is among the ScanSamples newest.
//
// The walk is this class (the look for samples stored late in StoredLateScan.cpp); whether a
// sample was relayed already is DuplicateTest's to say, and what the operator is told ScanReport's.
class SourceScanner {
public:
    SourceScanner(AcquisitionContext context, SampleReader& reader, EventBox& events,
                  ScanHooks hooks);

    void ScanSource();

    // Keeps the key floor in `path` (in the program folder), so that a restart goes on from it.
    // A file refused and set aside is told in the event box.
    void useKeyFloorFile(const QString& path);

    // Whether a sample stamped sampleTime (to the second) has been relayed already: DeviceCode
    // has a batch of that second (with the sample's whole-number key, where the batch keeps
    // one and the key tells samples apart), or its batch was deleted by validation.
    DupResult CheckDup(const QDateTime& sampleTime, const SampleKey& key = {}) {
        return m_duplicates.CheckDup(sampleTime, key);
    }

    // When processing of the current (or last) new sample began; the save measures its delay
    // from here.
    const QDateTime& sampleStart() const { return m_sampleStart; }

private:
    // What became of a new sample handed to ProcessBatch.
    enum class SampleFate {
        Settled,   // relayed, or never to be relayed
        PutOff,    // to be offered again later: canceled, no machine yet, held for a retry
        Unsettled, // left for the next scan: a connection failed, the save failed for now
    };

    // The rows (newest first) whose time stamp can be read; each other one is reported once.
    QList<ScannedSample> readable(const Rows& rows);
    // Reads the window, catches up behind it when needed, and relays what is new. False when
    // the scan went no further than that (a failure, a catch-up to go on with, a close request).
    bool walk();
    // Relays the samples stored since the key floor and the put-off ones that the walk did not
    // reach, and raises the floor over what is dealt with.
    void relayStoredLate();
    // The put-off samples at or below the floor as the source offers them now; those it offers
    // no more (reserved, deleted) are settled. Nothing when the source cannot be read.
    std::optional<Rows> readPutOff(qint64 floor);
    void putOff(const ScannedSample& sample);
    // Whether the source's keys now end below the floor (its database was replaced or emptied):
    // then the floor is set afresh (freshFloor), and the next scan starts over from there.
    bool keysEndBelow(qint64 floor);
    std::optional<QVariant> highestSourceKey();
    // Where to look again at every sample within the age limit (every sample, without one):
    // below the lowest key stamped within it, at the highest key `highest` when none is. Nothing
    // when the source cannot be read.
    std::optional<qint64> freshFloor(const QVariant& highest);
    // The oldest time stamp within the age limit, a minute early so that a sample on its edge is
    // not missed; invalid without an age limit.
    QDateTime ageLimitStart() const;
    // Of the samples stored since the floor, those the walk did not deal with and the target
    // does not hold, within the age limit and not dated in the future; nothing when the target
    // cannot be read.
    std::optional<QList<ScannedSample>> notRelayed(const QList<ScannedSample>& samples);
    // The floor to start from when none is kept: the device's highest relayed key, read before
    // the scan relays anything; without batches (or with keys the source has not reached: they
    // came from a source since replaced), just below the window's lowest key.
    std::optional<qint64> startingFloor(const QVariant& relayedKey);
    std::optional<QVariant> highestRelayedKey();
    // A sample left for the next scan: the floor stays below it, unless it is put off.
    void noteUnsettled(const SampleKey& key);
    // Reads on behind the window until the catch-up ends; `missed` gets the samples to relay
    // now, oldest first. False when more are left for the next scans.
    bool catchUp(ScanPager& pager, QList<ScannedSample>& missed);
    // Where a catch-up ends at the latest: an invalid time where the age limit ends it, the
    // device's newest batch without one; nothing when there is no catch-up.
    std::optional<QDateTime> catchUpFloor();
    // False when the sample is left for the next scan.
    bool scanRow(const ScannedSample& sample, const std::optional<RelayedSamples>& relayed);
    SampleFate processNew(const ScannedSample& sample);
    bool stopRequested();
    SampleKey sampleKey(const QSqlRecord& row) const;
    bool tooOld(const QDateTime& sampleTime) const;
    void setStateChecksEnabled(bool enabled);
    void processEvents();

    AcquisitionContext m_context;
    SampleReader& m_reader;
    EventBox& m_events;
    ScanHooks m_hooks;
    DuplicateTest m_duplicates;
    ScanReport m_report;
    QDateTime m_sampleStart;
    bool m_stopped = false; // this scan ended early for a close request
    KeyFloor m_keyFloor;
    std::optional<qint64> m_firstUnsettled;  // the lowest key this scan left for the next
    std::optional<qint64> m_windowLowestKey; // the lowest key in this scan's window
    QSet<qint32> m_walked;                   // keys of the samples the walk dealt with
};

} // namespace tqc
