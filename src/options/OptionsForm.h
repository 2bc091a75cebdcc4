#pragma once

#include "settings/Settings.h"

#include <QList>
#include <QString>

#include <optional>

namespace tqc {

class UserPrompt;
struct SettingKey;

// Which controls of the options dialog take input, worked out from the values being edited.
struct OptionsEnabling {
    bool pollRate = false;
    bool maxAge = false;
    bool machineField = false;
    bool machineLockAndOverride = false; // "Lock" and "Allow over-rides (sample settings)"
    bool productField = false;
    bool udf1Field = false;
    bool udf2Field = false;
    bool operator==(const OptionsEnabling&) const = default;
};

// The options dialog without its widgets: the values being edited, read straight from the
// settings file on opening and written back on "Apply", the enabling rules and the input rules.
// Every opening starts afresh, so edits abandoned earlier are never kept.
class OptionsForm {
public:
    explicit OptionsForm(QString iniPath);

    // Reads every key of the settings file (with its default when absent); a value that does not
    // convert keeps the key's default.
    void load();

    // Clears wasSaved(); refuses (telling why, writing nothing) a blank device code; otherwise
    // writes the keys (SaveSettings), then sets wasSaved() whatever came of it. True when every
    // key was written.
    bool validateSettings(UserPrompt& prompt);
    // Writes the keys of saveOrder() in their stored forms; a failed write is told and skipped.
    bool SaveSettings(UserPrompt& prompt) const;
    bool wasSaved() const { return m_saved; }

    // The keys the dialog edits, in the order they are written: the classic keys, then the
    // platform keys (server kinds, ODBC driver, login time-out, target login, encryption, the two
    // codes).
    static const QList<const SettingKey*>& saveOrder();

    OptionsEnabling enablingState() const;
    // "Monitor" of the data-file loading panel works only while loading is enabled.
    bool loaderMonitorEnabled() const { return values.fileLoading.Enabled; }
    // Whether the server boxes (rather than the file box) show for a connection option.
    static bool showsServer(qint16 option) { return option == DatabaseServerOption; }

    // An item code box holds numbers only: a text that is neither empty nor a whole number is
    // emptied.
    static QString acceptItemCode(const QString& text);
    // The query that tests a source of the type as typed in its box, upper-cased (blanks are not
    // taken off); nothing for a type the relay does not know.
    static std::optional<QString> sourceProbeQuery(const QString& sourceType);

    const QString& iniPath() const { return m_iniPath; }

    Settings values; // what the dialog shows; the widgets write into it

private:
    QString m_iniPath;
    bool m_saved = false;
};

// The dialog's own texts.
namespace OptionsTexts {
inline const QString Title = QStringLiteral(" Travenor QC Options");
inline const QString MessageTitle = QStringLiteral("Travenor QC");
inline const QString DeviceCodeRequired = QStringLiteral("Device Code Required.");
inline const QString TestPassed = QStringLiteral("Connection test passed.");
inline const QString TestFailed = QStringLiteral("Connection test failed.");
inline const QString AssignSourceTypeFirst =
    QStringLiteral("The source type must be assigned first to complete the test.");
inline const QString ConfigConnectionFailed =
    QStringLiteral("Connection to Stavemark QC could not be opened.");
inline const QString ConfigConnectionFailedTitle = QStringLiteral("Database Message");
inline const QString ConfigModeComplete =
    QStringLiteral("Configuration mode is now complete.  Further changes to settings will "
                   "require appropriate login privileges after Travenor QC startup.");
inline const QString ConfigModeCanceled =
    QStringLiteral("Configuration mode has been canceled with no changes.  Further changes to "
                   "settings will require appropriate login privileges after Travenor QC "
                   "startup.");
} // namespace OptionsTexts

} // namespace tqc
