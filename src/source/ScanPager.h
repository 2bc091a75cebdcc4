#pragma once

#include "db/Database.h"

#include <QHash>
#include <QVariant>

#include <optional>

namespace tqc {

struct SourceType;

// Reads a source's samples newest first, a page at a time, each page going on where the one
// before ended. A page starts at the last time stamp read, exactly as the source gave it (so
// any stored form compares as the source itself orders it), and drops the samples read before.
class ScanPager {
public:
    ScanPager(Database& source, const SourceType& type);

    // Up to `rows` samples not read yet, newest first; nothing when the read failed.
    std::optional<Rows> next(int rows);
    // The source's oldest sample has been read.
    bool atEnd() const { return m_atEnd; }

private:
    // Whether a sample stamped `stored` is read again by the next page.
    bool withinBound(const QVariant& stored) const;

    Database& m_source;
    const SourceType& m_type;
    QVariant m_newest;               // null: from the newest sample on
    QHash<QString, QVariant> m_read; // key and time stamp of the samples the next page rereads
    bool m_atEnd = false;
};

} // namespace tqc
