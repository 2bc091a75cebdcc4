#pragma once

#include "db/Database.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace tqc {

// Which xlogAppStatus row is this relay's: one per workstation and device code (the table's
// primary key). Every statement below binds both values.
struct StatusRowKey {
    QString workstation; // ComputerName
    QString deviceCode;  // DeviceCode
};

// The named columns of the row, read with a plain text list of column names; no row when it does
// not exist yet, nothing when the read failed.
std::optional<Rows> selectStatusRow(Database& target, const StatusRowKey& key,
                                    const QString& columns);

// Creates the row with its key alone unless it exists; two relays creating it at once make one
// row and neither fails.
bool createStatusRow(Database& target, const StatusRowKey& key);

// Sets columns (names written by the program, never from outside) to values. With `expectedMode`
// the row is changed only while strMode still holds that text (NULL counts as empty), so a
// command the administrator leaves meanwhile is not overwritten unseen.
bool updateStatusRow(Database& target, const StatusRowKey& key, const QStringList& columns,
                     const QVariantList& values,
                     const std::optional<QString>& expectedMode = std::nullopt);

// The statements above: the read of `columns`, the create and the update with its values.
QString statusRowSelectSql(const QString& columns);
QString statusRowCreateSql(Engine engine);
SqlStatement statusRowUpdate(const StatusRowKey& key, const QStringList& columns,
                             const QVariantList& values,
                             const std::optional<QString>& expectedMode = std::nullopt);

} // namespace tqc
