#pragma once

#include "settings/SettingsLoader.h"

#include <QStringList>

namespace tqc {

// Names every setting that cannot work, one line each, with its section, key and value: values
// that did not convert (`faults`, from GetSettings), a source type the program does not know,
// numbers out of their range, an empty or missing database file, a missing data-file folder.
// Looks at the file system but never writes. Empty when nothing is wrong.
QStringList CheckSettings(const Settings& settings, const QList<SettingFault>& faults);

} // namespace tqc
