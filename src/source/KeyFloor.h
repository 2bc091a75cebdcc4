#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

namespace tqc {

struct Settings;

// Where a source whose whole-number keys grow with insertion has been dealt with: every sample
// with a key up to the floor has been relayed, found relayed, left out for good (too old, time
// stamp unreadable), or put off and remembered here. A sample stored since, whatever its time
// stamp, has a key above it. With a file (in the program folder) the floor survives a restart. A
// floor that is too low only makes a scan look again at samples it has dealt with; one too high
// would lose samples, so it only rises once everything below it is done.
//
// A sample stored late that could not be relayed for now (canceled, no machine yet, held for a
// retry) is put off: its key is remembered beside the floor, so that the floor still rises over
// it and the sample is offered again at each scan until it is settled.
class KeyFloor {
public:
    // The most put-off samples remembered; beyond it the oldest is let go.
    static constexpr int MaxPutOff = 1000;

    // Reads what `path` keeps for `source` (see keyFloorSource) and keeps changes there. Nothing
    // is taken from a file that is missing, refused (see readStateFile) or kept for another
    // source; a bare number, as older versions wrote, is a floor of the current source. Returns
    // the event line to tell when the file was refused and set aside.
    std::optional<QString> useFile(const QString& path, const QString& source);

    std::optional<qint64> value() const { return m_value; }
    // Raises the floor to `key` (a lower key changes nothing).
    void raise(qint64 key);
    // The source started over (replaced or emptied): its floor and put-off samples mean nothing.
    void drop();

    // The put-off samples: key and time stamp.
    const QMap<qint64, QDateTime>& putOffSamples() const { return m_putOff; }
    // Remembers a put-off sample; returns the key let go to stay within MaxPutOff, if any.
    std::optional<qint64> putOff(qint64 key, const QDateTime& time);
    // The sample was relayed, found relayed, is gone from the source or too old.
    void settle(qint64 key);

    // Writes what changed since the last write to the file. Returns the failure to tell, when it
    // is the first since the file was last written: the memory keeps everything meanwhile, and
    // the file an older floor, which is safe.
    std::optional<QString> save();

private:
    // Takes the file's lines when they are kept for m_source.
    void read(const QList<QByteArray>& lines);

    std::optional<qint64> m_value;
    QMap<qint64, QDateTime> m_putOff;
    QString m_path; // empty: kept for the run only
    QString m_source;
    bool m_changed = false;     // the memory differs from the file
    bool m_writeFailed = false; // the last write failed, and that was told
};

// The source a key floor belongs to, as the file names it: the source type and the file, or the
// server kind, server and database. Never a login or password.
QString keyFloorSource(const Settings& settings);

} // namespace tqc
