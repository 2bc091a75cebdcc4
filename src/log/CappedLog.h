#pragma once

#include <QList>

namespace tqc {

// An in-memory log that never holds more than Cap + 1 rows: once it holds more than Cap rows,
// the next row empties it first and becomes the only row (no rolling window).
template <typename Row, int Cap = 2000> class CappedLog {
public:
    static constexpr int RowCap = Cap;

    void add(Row row) {
        if (m_rows.size() > Cap)
            m_rows.clear();
        m_rows.append(std::move(row));
    }
    void clear() { m_rows.clear(); }
    const QList<Row>& rows() const { return m_rows; }
    qsizetype size() const { return m_rows.size(); }

private:
    QList<Row> m_rows;
};

} // namespace tqc
