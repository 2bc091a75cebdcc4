/*
 * Asks each engine's own catalogue whether a table has an index led by a given column.
 * indexCatalogueSql picks the engine's query, which binds the table first and the column second.
 * hasIndexLeadingWith sends that query and turns the count into yes or no.
 */
#include "source/SourceIndexCheck.h"

#include "db/Database.h"

namespace tqc {

QString indexCatalogueSql(Engine engine) {
    switch (engine) {
    case Engine::Sqlite:
        // Joins each listed index to its columns and keeps only seqno 0, the leading column,
        // matching the name case-insensitively.
        return QStringLiteral("SELECT COUNT(*) FROM pragma_index_list(?) AS l "
                              "JOIN pragma_index_info(l.name) AS i "
                              "WHERE i.seqno = 0 AND i.name = ? COLLATE NOCASE");
    case Engine::Postgres:
        // The program's names are unquoted, so the server keeps them in lower case.
        return QStringLiteral("SELECT COUNT(*) FROM pg_index x "
                              "JOIN pg_class t ON t.oid = x.indrelid "
                              "JOIN pg_attribute a ON a.attrelid = t.oid "
                              "AND a.attnum = x.indkey[0] "
                              "WHERE t.relname = lower(?) AND pg_table_is_visible(t.oid) "
                              "AND a.attname = lower(?)");
    case Engine::SqlServer:
        // key_ordinal 1 is the index's first key column; OBJECT_ID resolves the bound table name.
        return QStringLiteral("SELECT COUNT(*) FROM sys.indexes i "
                              "JOIN sys.index_columns ic ON ic.object_id = i.object_id "
                              "AND ic.index_id = i.index_id "
                              "JOIN sys.columns c ON c.object_id = ic.object_id "
                              "AND c.column_id = ic.column_id "
                              "WHERE i.object_id = OBJECT_ID(?) AND ic.key_ordinal = 1 "
                              "AND c.name = ?");
    }
    // Reached only for an Engine value outside the three cases.
    return {};
}

std::optional<bool> hasIndexLeadingWith(Database& source, const QString& table,
                                        const QString& column) {
    const auto count = source.queryValue(indexCatalogueSql(source.engine()), {table, column});
    // A failed query means the source could not tell, not that no index exists.
    if (!count)
        return std::nullopt;
    return count->toInt() > 0;
}

} // namespace tqc
