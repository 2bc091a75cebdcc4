/*
 * Writes the five batch tags into the batch section of the settings file, one write per key.
 */
#include "settings/BatchSettings.h"

#include "settings/IniFile.h"
#include "settings/SettingsFile.h"

#include <utility>

namespace tqc {

bool SaveBatchSettings(const QString& iniPath, const QString& machine, const QString& product,
                       const QString& udf1, const QString& udf2, qint16 machineType,
                       UserPrompt& prompt) {
    const QString section = QLatin1String(SectionBatchSettings);
    const std::pair<const char*, QString> values[] = {
        {"Machine", machine},
        {"Product", product},
        {"UDF1", udf1},
        {"UDF2", udf2},
        {"MachineType", QString::number(machineType)},
    };
    bool allWritten = true;
    // The write stands before &&, so a failed key does not keep the later keys from being written,
    // and the result turns false if any write failed.
    for (const auto& [key, value] : values) // every key is tried, as before
        allWritten =
            WriteIniValue(iniPath, section, QLatin1String(key), value, prompt) && allWritten;
    return allWritten;
}

} // namespace tqc
