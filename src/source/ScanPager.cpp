#include "source/ScanPager.h"

#include "source/SourceQueries.h"
#include "source/SourceType.h"

namespace tqc {

namespace {

// The bound that makes the next page go on from a time stamp as the source gave it. A server's
// timestamp may carry fractions that the bound value loses: the page then reaches to the next
// second, and the samples read already are dropped by their keys.
QVariant pageBound(const QVariant& stored) {
    if (stored.typeId() != QMetaType::QDateTime)
        return stored;
    const QDateTime time = dateTimeFromDb(stored);
    return time.addMSecs(-time.time().msec()).addSecs(1);
}

} // namespace

ScanPager::ScanPager(Database& source, const SourceType& type)
    : m_source(source)
    , m_type(type) {}

std::optional<Rows> ScanPager::next(int rows) {
    if (m_atEnd || rows <= 0)
        return Rows{};
    // Samples sharing the boundary's time stamp are read again: at most `rows` of them more.
    const int asked = rows + int(m_read.size());
    const SourceQuery page = scanQuery(m_type, m_source.dialect(), {asked, m_newest});
    const auto read = m_source.query(page.sql, page.values);
    if (!read)
        return std::nullopt;
    Rows fresh;
    for (const QSqlRecord& row : *read) {
        if (fresh.size() == rows)
            break;
        const QString key = row.value(m_type.KeyField).toString();
        if (m_read.contains(key))
            continue;
        fresh.append(row);
    }
    m_atEnd = fresh.size() < rows;
    if (!fresh.isEmpty()) {
        m_newest = pageBound(fresh.last().value(m_type.TimeField));
        for (const QSqlRecord& row : fresh)
            m_read.insert(row.value(m_type.KeyField).toString(), row.value(m_type.TimeField));
        // Only the samples that the next page's bound still takes in can turn up again.
        m_read.removeIf([this](const auto& sample) { return !withinBound(sample.value()); });
    }
    return fresh;
}

bool ScanPager::withinBound(const QVariant& stored) const {
    if (stored.typeId() == QMetaType::QDateTime)
        return dateTimeFromDb(stored) <= m_newest.toDateTime();
    return stored == m_newest;
}

} // namespace tqc
