#pragma once

#include <QString>

namespace tqc {

// The settings file lies in the program's folder under this name.
inline constexpr char SettingsFileName[] = "TravenorQC.ini";

// Its sections.
inline constexpr char SectionConnections[] = "Connections";
inline constexpr char SectionDataMapping[] = "Data Mapping";
inline constexpr char SectionDataCollection[] = "Data Collection";
inline constexpr char SectionBatchSettings[] = "Batch Settings";
inline constexpr char SectionMiscSettings[] = "Misc Settings";
inline constexpr char SectionDataFileLoading[] = "Data File Loading";

// The settings file path for a program folder (with or without a trailing separator).
QString settingsFilePath(const QString& appFolder);

} // namespace tqc
