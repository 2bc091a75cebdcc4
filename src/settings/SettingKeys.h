#pragma once

#include "settings/SettingValue.h"
#include "settings/Settings.h"

#include <QList>
#include <QString>

#include <functional>
#include <span>
#include <variant>

namespace tqc {

// How a key's value is written in the settings file.
enum class SettingKind {
    Text,
    Number,      // a 16-bit signed whole number
    CheckBox,    // a yes/no value, stored as "-1" (checked) or "0"
    OptionIndex, // the index of the chosen option button, stored as a number
};

// What reading does to the text before it lands in the member.
enum class ReadingRule { AsWritten, UpperCase };

// Whether the central database may change a key (Write Value), and if not, why. Keys are
// local-only unless marked writable: what says where data, files, programs, servers or secrets
// go, or who the relay is, is set on the relay's own machine.
enum class RemoteAccess {
    Writable,       // tuning: collection, scan, age, batch defaults, data tags, mappings,
                    // validation, debugging, window behaviour
    WhereDataGoes,  // a database, file, folder, server, login, encryption or connection kind
    DeviceIdentity, // what the relay stamps on its batches and its status row
    RunsProgram,    // a program the relay starts or a driver it loads
    Secret,         // a password or access code
    ThisMachine,    // how this machine runs the relay: start delay, instances, closing, its clock
};

// Why a key of that access is set locally only, in words for the administrator; empty for a
// writable key.
QString localOnlyReason(RemoteAccess access);

// The member a key is read into.
using SettingRef = std::variant<QString*, qint16*, bool*>;

// One key of the settings file: where it lives, its kind, how it is read, and its member.
struct SettingKey {
    QString section;
    QString key;
    SettingKind kind = SettingKind::Text;
    ReadingRule reading = ReadingRule::AsWritten;
    bool secret = false; // a password or code: never shown, logged or read out remotely
    RemoteAccess remote = RemoteAccess::WhereDataGoes;
    std::function<SettingRef(Settings&)> member;

    // The default as the settings file would hold it (the member initialiser).
    QString defaultText() const;
    // The member's value in its stored form ("-1"/"0" for a check box).
    QString storedText(const Settings& settings) const;
    // Converts text (read from the file, or typed) into the member. A text that does not convert
    // leaves the member as it was.
    [[nodiscard]] ConversionFault assign(const QString& text, Settings& settings) const;
};

// Every key in the order GetSettings reads them: [Connections] .. [Misc Settings] interleaved
// as designed, the platform keys after the classic keys of their run, the six mapping rows,
// ValidationMode, then the "Data File Loading" section, then the remote commands' ShutdownCommand
// and RestartCommand. The position (from 1) is the key's step number in message-log rows.
std::span<const SettingKey> settingKeys();

// The keys of one section, in reading order.
QList<const SettingKey*> settingKeysOf(const QString& section);

// The key of that name (case-insensitive, as the file compares them); null when unknown.
const SettingKey* findSettingKey(const QString& section, const QString& key);

} // namespace tqc
