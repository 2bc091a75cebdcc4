#pragma once

#include <QString>

#include <optional>

namespace tqc {

// Where a source whose whole-number keys grow with insertion has been dealt with: every sample
// with a key up to the floor has been relayed, found relayed, or left out for good (too old, time
// stamp unreadable). A sample stored since, whatever its time stamp, has a key above it. With a
// file (in the program folder) the floor survives a restart. A floor that is too low only makes
// a scan look again at samples it has dealt with; one too high would lose samples, so it only
// rises once everything below it is done.
class KeyFloor {
public:
    // Reads the floor kept in `path` (none when missing or unreadable) and keeps changes there.
    void useFile(const QString& path);

    std::optional<qint64> value() const { return m_value; }
    // Raises the floor to `key` (a lower key changes nothing). False when the file could not be
    // written: the memory holds it, and the file keeps an older, safe floor.
    bool raise(qint64 key);

private:
    std::optional<qint64> m_value;
    QString m_path; // empty: kept for the run only
};

} // namespace tqc
