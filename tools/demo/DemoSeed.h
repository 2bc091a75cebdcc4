#pragma once

#include <QString>
#include <QStringList>

namespace tqc {
class UserPrompt;
}

namespace tqc::demo {

// The demo's files inside its folder (the settings file is the relay's own SettingsFileName).
inline constexpr char TargetFileName[] = "target.db";
inline constexpr char SourceFileName[] = "kc-source.db";

struct SeedOutcome {
    QStringList created; // absolute paths
    QStringList kept;    // already there, left exactly as they were
    QString error;       // empty on success
};

// Makes `folder` (created when missing) a working demo: a target database (schema from
// schemaDir/target/sqlite.sql) holding the system row and the look-up rows the relay needs for
// the demo machine, an empty KC source database, and the relay's settings file pointing at both
// by absolute path. Only missing files are made; an existing one is never touched, so a demo
// stays as its user left it. Each file appears complete or not at all. The settings file is
// written through writeIniValue (owner-only); `prompt` tells about a failed write.
SeedOutcome seedDemoFolder(const QString& folder, const QString& schemaDir, UserPrompt& prompt);

} // namespace tqc::demo
