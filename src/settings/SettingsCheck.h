#pragma once

#include "settings/SettingsLoader.h"

#include <QStringList>

namespace tqc {

// Names every setting that cannot work, one line each, with its section, key and value: values
// that did not convert (`faults`, from GetSettings), a dbSourceType that is none of
// `sourceTypes` (the codes of the source layer's type table, which this layer cannot see),
// numbers out of their range, an empty or missing database file, a missing data-file folder.
// Looks at the file system but never writes. Empty when nothing is wrong.
QStringList checkSettings(const Settings& settings, const QList<SettingFault>& faults,
                          const QStringList& sourceTypes);

} // namespace tqc
