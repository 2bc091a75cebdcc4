/*
 * Decides whether a mapping row is in use from its Active text.
 */
#include "settings/Settings.h"

#include "settings/SettingValue.h"

namespace tqc {

bool MapRow::isActive() const {
    bool active = false;
    // Text that does not convert counts as inactive, just like "0".
    return settingToBool(Active, active) == ConversionFault::None && active;
}

} // namespace tqc
