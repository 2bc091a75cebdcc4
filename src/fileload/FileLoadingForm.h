#pragma once

#include "settings/Settings.h"

#include <QString>

#include <optional>

namespace tqc {

class UserPrompt;

// The six keys of section "Data File Loading" as the " Data File Loading (Settings)" dialog
// shows, checks and saves them: texts exactly as typed.
struct FileLoadingForm {
    bool Enabled = false;
    QString LayoutCode;
    QString FileExtension;
    QString ActiveFolder;
    int PostLoadOption = DeleteLoadedFileOption; // or move them to the archive folder
    QString ArchiveFolder;
};

// The boxes that take the focus when their value is refused.
enum class FormBox { LayoutCode, FileExtension, ActiveFolder, ArchiveFolder };

struct FormRefusal {
    QString message;
    FormBox focus;
};

// The form as the settings file holds it now.
FileLoadingForm readFileLoadingForm(const QString& iniPath);

// With loading enabled, the first check that fails, in the dialog's order; nothing when the
// form may be saved (always so with loading disabled).
std::optional<FormRefusal> validateSettings(const FileLoadingForm& form);

bool directoryExists(const QString& directory);

// Writes the six keys in order (Enabled as "-1" or "0"); a write that fails has told the
// operator through `prompt` and the next one is still made. False when any failed.
bool SaveSettings(const QString& iniPath, const FileLoadingForm& form, UserPrompt& prompt);

// The help button's message.
extern const QString FileLoadingHelpText;

} // namespace tqc
