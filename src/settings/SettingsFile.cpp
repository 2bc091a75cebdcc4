/*
 * Joins a program folder and the fixed settings file name into one path; QDir handles a trailing
 * separator.
 */
#include "settings/SettingsFile.h"

#include <QDir>

namespace tqc {

QString settingsFilePath(const QString& appFolder) {
    return QDir(appFolder).filePath(QLatin1String(SettingsFileName));
}

} // namespace tqc
