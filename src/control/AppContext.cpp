/*
 * Places the settings file in the program's folder.
 */
#include "control/AppContext.h"

#include "settings/SettingsFile.h"

namespace tqc {

QString AppContext::iniPath() const {
    return settingsFilePath(AppFolder);
}

} // namespace tqc
