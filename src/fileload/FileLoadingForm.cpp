/*
 * Reads the data-file loading settings into a form, checks them in the order the dialog shows its
 * boxes, and writes them back to the same section. validateSettings stops at the first refusal and
 * names the box to focus. SaveSettings writes all six keys in one call.
 */
#include "fileload/FileLoadingForm.h"

#include "settings/IniFile.h"
#include "settings/SettingValue.h"
#include "settings/SettingsFile.h"

#include <QFileInfo>

namespace tqc {

namespace {

// Every key of this form lives in the data-file loading section, so only the key and its default
// vary between calls.
QString readKey(const QString& iniPath, const char* key, const char* defaultValue = "") {
    return readIniValue(iniPath, QLatin1String(SectionDataFileLoading), QLatin1String(key),
                        QLatin1String(defaultValue));
}

} // namespace

const QString FileLoadingHelpText = QStringLiteral(
    "Configuration Help\r\n"
    "\r\n"
    "File Layout Code - this code determines how Travenor processes the file based on its "
    "content layout.\r\n"
    "File Extension - the file extension of the data files within the active folder (example: "
    "csv, txt, etc.).\r\n"
    "Active Data Folder - the complete path to the data file location (example: "
    "C:\\Instrument\\Data Files\\Active).\r\n"
    "Post Load Options - this determines what to do with the data file after it is processed "
    "into the local database.\r\n"
    "Archive Data Folder - the complete path to the archive location (example: "
    "C:\\Instrument\\Data files\\Archive).\r\n");

FileLoadingForm readFileLoadingForm(const QString& iniPath) {
    FileLoadingForm form;
    (void)settingToBool(readKey(iniPath, "Enabled", "0"), form.Enabled);
    form.LayoutCode = readKey(iniPath, "LayoutCode");
    form.FileExtension = readKey(iniPath, "FileExtension");
    form.ActiveFolder = readKey(iniPath, "ActiveFolder");
    qint16 option = 0;
    (void)settingToInt16(readKey(iniPath, "PostLoadOption", "0"), option);
    form.PostLoadOption = option;
    form.ArchiveFolder = readKey(iniPath, "ArchiveFolder");
    return form;
}

bool directoryExists(const QString& directory) {
    // An empty path is refused outright. QFileInfo follows a link here, so a link to a folder
    // counts as a folder.
    return !directory.isEmpty() && QFileInfo(directory).isDir();
}

std::optional<FormRefusal> validateSettings(const FileLoadingForm& form) {
    // A disabled form passes unchecked, whatever its other boxes hold, so a half-filled form can
    // be stored while loading is off.
    if (!form.Enabled)
        return std::nullopt;
    // The required check trims but the code check does not, and the code check is case-sensitive:
    // " QTM" passes as present and is then refused as invalid, as is "qtm".
    if (form.LayoutCode.trimmed().isEmpty())
        return FormRefusal{QStringLiteral("File Layout Code Required."), FormBox::LayoutCode};
    if (form.LayoutCode != QLatin1String("SNUS") && form.LayoutCode != QLatin1String("QTM"))
        return FormRefusal{QStringLiteral("File Layout Code Invalid."), FormBox::LayoutCode};
    if (form.FileExtension.trimmed().isEmpty())
        return FormRefusal{QStringLiteral("File Extension Required."), FormBox::FileExtension};
    if (form.ActiveFolder.trimmed().isEmpty())
        return FormRefusal{QStringLiteral("Active Folder Required."), FormBox::ActiveFolder};
    // The folder is tested in its trimmed form, although the form keeps the text as typed.
    if (!directoryExists(form.ActiveFolder.trimmed()))
        return FormRefusal{QStringLiteral("The active folder cannot be found as specified."),
                           FormBox::ActiveFolder};
    // Only the archive option needs an archive folder; with any other option the form is accepted
    // here, whatever the archive box holds.
    if (form.PostLoadOption != ArchiveLoadedFileOption)
        return std::nullopt;
    if (form.ArchiveFolder.trimmed().isEmpty())
        return FormRefusal{QStringLiteral("Archive Folder Required."), FormBox::ArchiveFolder};
    if (!directoryExists(form.ArchiveFolder.trimmed()))
        return FormRefusal{QStringLiteral("The archive folder cannot be found as specified."),
                           FormBox::ArchiveFolder};
    return std::nullopt;
}

bool SaveSettings(const QString& iniPath, const FileLoadingForm& form, UserPrompt& prompt) {
    const QString section = QLatin1String(SectionDataFileLoading);
    // PostLoadOption is written as its plain number, so readFileLoadingForm reads back the same
    // value.
    const QList<IniEntry> entries{
        {section, QStringLiteral("Enabled"),
         form.Enabled ? QStringLiteral("-1") : QStringLiteral("0")},
        {section, QStringLiteral("LayoutCode"), form.LayoutCode},
        {section, QStringLiteral("FileExtension"), form.FileExtension},
        {section, QStringLiteral("ActiveFolder"), form.ActiveFolder},
        {section, QStringLiteral("PostLoadOption"), QString::number(form.PostLoadOption)},
        {section, QStringLiteral("ArchiveFolder"), form.ArchiveFolder},
    };
    return writeIniValues(iniPath, entries, prompt);
}

} // namespace tqc
