/*
 * Decides whether a value sent from afar may go into the settings file. The checks run in order:
 * section and key names, the value's text, the key table's remote access, conversion to the key's
 * kind, and last the start-up check. That last step reads every key from the file as it is and
 * from a copy with the value set. It then compares the two lists of problems.
 */
#include "settings/RemoteSettingWrite.h"

#include "settings/IniDocument.h"
#include "settings/IniFile.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsCheck.h"
#include "settings/SettingsLoader.h"

#include <algorithm>

namespace tqc {

namespace {

// What the start-up check says about the settings `file` holds.
QStringList startupProblems(const IniDocument& file, const QStringList& sourceTypes) {
    // A key that fails to convert is collected as a fault for checkSettings rather than stopping
    // the read.
    Settings settings;
    QList<SettingFault> faults;
    for (const SettingKey& key : settingKeys())
        if (SettingFault read = readSettingKey(file, key, settings);
            read.fault != ConversionFault::None)
            faults.append(read);
    return checkSettings(settings, faults, sourceTypes);
}

std::optional<QString> valueRefusal(const QString& value) {
    if (value.size() > MaxSettingValueLength)
        return QStringLiteral("the value is longer than %1 characters").arg(MaxSettingValueLength);
    if (std::any_of(value.cbegin(), value.cend(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
        return QStringLiteral("the value holds a control character");
    if (value != value.trimmed())
        return QStringLiteral("the value has blanks around it, which reading drops");
    // What arrived as invalid UTF-8 reads as U+FFFD; a lone surrogate has no UTF-8 form at all.
    // Either would be written as something the sender did not send.
    if (value.contains(QChar::ReplacementCharacter) || !QStringView(value).isValidUtf16())
        return QStringLiteral("the value is no valid text (invalid UTF-8 or a lone surrogate)");
    return std::nullopt;
}

} // namespace

std::optional<QString> remoteWriteRefusal(const IniDocument& file, const QString& section,
                                          const QString& key, const QString& value,
                                          const QStringList& sourceTypes) {
    if (!isSettingName(section))
        return QStringLiteral("the section is no setting name");
    if (!isSettingName(key))
        return QStringLiteral("the key is no setting name");
    if (std::optional<QString> refusal = valueRefusal(value))
        return refusal;
    const SettingKey* known = findSettingKey(section, key);
    // When the table holds no key at all in that section, the section is named as the reason;
    // otherwise the key is.
    if (!known)
        return settingKeysOf(section).isEmpty()
                   ? QStringLiteral("the section is none of the relay's own (station sections "
                                    "are kept on the relay's machine)")
                   : QStringLiteral("the key is no setting of the relay");
    if (known->remote != RemoteAccess::Writable)
        return QStringLiteral("the key can be set on the relay's own machine only: ") +
               localOnlyReason(known->remote);

    // The conversion runs on a throwaway Settings, so only its fault matters here.
    Settings probe;
    if (const ConversionFault fault = known->assign(value, probe); fault != ConversionFault::None)
        return fault == ConversionFault::Overflow ? QStringLiteral("the value is out of range")
               : known->kind == SettingKind::CheckBox
                   ? QStringLiteral("the value is no yes/no value (0 or -1)")
                   : QStringLiteral("the value is no number");
    IniDocument changed = file;
    // setValue works on the copy, so `file` itself is left as it was.
    changed.setValue(section, key, value);
    // Only problems new with the change refuse it: a file that already fails the check still takes
    // writes that add no problem of their own.
    const QStringList before = startupProblems(file, sourceTypes);
    for (const QString& problem : startupProblems(changed, sourceTypes))
        if (!before.contains(problem))
            return QStringLiteral("the relay would not start with it: ") + problem;
    return std::nullopt;
}

} // namespace tqc
