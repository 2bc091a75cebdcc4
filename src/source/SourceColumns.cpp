/*
 * Gathers every source column name that the settings put to use and checks each one with the
 * dialect's quoting, returning a message for the first name it refuses.
 */
#include "source/SourceColumns.h"

#include "db/Dialect.h"
#include "settings/Settings.h"

#include <utility>
#include <vector>

namespace tqc {

std::optional<QString> checkSourceColumnNames(const Settings& settings, const Dialect& dialect) {
    // (settings key, column name) of every name in use.
    std::vector<std::pair<QString, QString>> named;
    if (settings.MachineOption == 0)
        named.emplace_back(QStringLiteral("MachineField"), settings.MachineField);
    if (settings.ProductOption == 0)
        named.emplace_back(QStringLiteral("ProductField"), settings.ProductField);
    if (settings.UDF1Option == 0)
        named.emplace_back(QStringLiteral("UDF1Field"), settings.UDF1Field);
    if (settings.UDF2Option == 0)
        named.emplace_back(QStringLiteral("UDF2Field"), settings.UDF2Field);
    // Mapping rows are named from 1 in their settings key, so index 0 is reported as "1Field".
    for (int row = 0; row < MappingRowCount; ++row) {
        const MapRow& mapping = settings.MapRows.at(row);
        if (mapping.isActive())
            named.emplace_back(QStringLiteral("%1Field").arg(row + 1), mapping.Field);
    }

    for (const auto& [key, column] : named) {
        // A name the dialect will not quote yields no value; checking stops at the first one, so
        // later bad names go unreported.
        if (!dialect.quoteIdentifier(column))
            return QStringLiteral("The source column \"%1\" set in %2 is not a valid column name: "
                                  "use letters, digits and _ only, not starting with a digit.")
                .arg(column, key);
    }
    return std::nullopt;
}

} // namespace tqc
