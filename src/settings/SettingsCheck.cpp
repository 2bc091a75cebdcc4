/*
 * Builds the problem list that checkSettings returns. Conversion faults come first, one line each
 * and in the order given. Then come checks on the converted members: an unknown source type, an
 * empty device code, database targets that name nothing or no file, numbers below their minimum,
 * an out-of-range encryption option and missing data-file folders. Each line starts "[section]
 * key=value" so the administrator can find the entry in the file. Only existing state is read.
 */
#include "settings/SettingsCheck.h"

#include "settings/SettingKeys.h"
#include "settings/SettingsFile.h"

#include <QFileInfo>

namespace tqc {

namespace {

// Formats the shared prefix. For example, named("Connections", "dbServer", "") gives
// "[Connections] dbServer=", and the caller appends the reason.
QString named(const char* section, const char* key, const QString& value) {
    return QStringLiteral("[%1] %2=%3").arg(QLatin1String(section), QLatin1String(key), value);
}

QString faultText(const SettingFault& fault) {
    // The value itself would be cut at the NUL wherever the line is shown, and look valid.
    if (fault.text.contains(QChar(0)))
        return QStringLiteral("[%1] %2: the value holds a NUL character (a damaged file?)")
            .arg(fault.key->section, fault.key->key);
    // Whether the trimmed text still parses as a double decides between the last two reasons.
    bool numberInOtherForm = false; // "1e3": a number, but not written in digits
    fault.text.trimmed().toDouble(&numberInOtherForm);
    // The reason is picked in order: Overflow first, then the yes/no wording for any CheckBox key,
    // then the digits test. So "abc" under a Number key reads "not a number".
    const QString why = fault.fault == ConversionFault::Overflow ? QStringLiteral("out of range")
                        : fault.key->kind == SettingKind::CheckBox
                            ? QStringLiteral("not a yes/no value (0 or -1)")
                        : numberInOtherForm ? QStringLiteral("not a whole number in digits")
                                            : QStringLiteral("not a number");
    return QStringLiteral("[%1] %2=%3: %4")
        .arg(fault.key->section, fault.key->key, fault.text, why);
}

// A value below least adds one line. For example, ScanSamples=0 with least 1 gives "[Data
// Collection] ScanSamples=0: must be at least 1".
void checkAtLeast(QStringList& problems, const char* section, const char* key, qint16 value,
                  qint16 least) {
    if (value < least)
        problems << named(section, key, QString::number(value)) +
                        QStringLiteral(": must be at least %1").arg(least);
}

// A database: a server when its option is 1, else a SQLite file. A connection with nowhere to
// go would leave the relay unreachable for every remote command.
void checkDatabase(QStringList& problems, qint16 option, const char* fileKey, const QString& path,
                   const char* serverKey, const QString& server) {
    // Any option other than 1 falls through to the file checks, so an unexpected option value is
    // treated as a local file.
    if (option == DatabaseServerOption) {
        if (server.trimmed().isEmpty())
            problems << named(SectionConnections, serverKey, server) +
                            QStringLiteral(": no server named");
        // For a server only emptiness is checked; the name is not looked up here.
        return;
    }
    // A blank path and a path that is not a regular file get different messages. A folder path
    // fails isFile and is reported as "no such file".
    if (path.trimmed().isEmpty())
        problems << named(SectionConnections, fileKey, path) +
                        QStringLiteral(": no database file named");
    else if (!QFileInfo(path).isFile())
        problems << named(SectionConnections, fileKey, path) + QStringLiteral(": no such file");
}

void checkFolder(QStringList& problems, const char* key, const QString& path) {
    // Anything that is not an existing directory is reported, including a path that names a
    // regular file.
    if (!QFileInfo(path).isDir())
        problems << named(SectionDataFileLoading, key, path) + QStringLiteral(": no such folder");
}

} // namespace

QStringList checkSettings(const Settings& settings, const QList<SettingFault>& faults,
                          const QStringList& sourceTypes) {
    QStringList problems;
    for (const SettingFault& fault : faults)
        problems << faultText(fault);

    const DataMappingSettings& mapping = settings.mapping;
    // The comparison is exact and case-sensitive, so a code that differs only in case is reported;
    // the message lists the accepted codes.
    if (!sourceTypes.contains(mapping.dbSourceType))
        problems << named(SectionDataMapping, "dbSourceType", mapping.dbSourceType) +
                        QStringLiteral(": not a source type (%1)").arg(sourceTypes.join(u", "));

    // The device code tells this relay's batches from the rest: without it the duplicate test
    // and the status row have nothing to go by.
    if (mapping.DeviceCode.trimmed().isEmpty())
        problems << named(SectionDataMapping, "DeviceCode", mapping.DeviceCode) +
                        QStringLiteral(": no device code (it names every batch this relay saves)");

    const ConnectionSettings& connections = settings.connections;
    // The target and the source database are each checked against their own option.
    checkDatabase(problems, connections.dbConnOption, "dbAdvFile", connections.dbAdvFile,
                  "dbServer", connections.dbServer);
    checkDatabase(problems, connections.dbSourceConnOption, "dbSourceFile",
                  connections.dbSourceFile, "dbSourceServer", connections.dbSourceServer);
    checkAtLeast(problems, SectionConnections, "dbLoginTimeout", connections.dbLoginTimeout, 1);
    // Only 0, 1 and 2 are accepted; any other number is reported with all three meanings spelled
    // out.
    if (connections.dbEncrypt < 0 || connections.dbEncrypt > 2)
        problems << named(SectionConnections, "dbEncrypt", QString::number(connections.dbEncrypt)) +
                        QStringLiteral(": must be 0 (as the driver chooses), 1 (required) or 2 "
                                       "(required and verified)");

    const DataCollectionSettings& collection = settings.collection;
    // PollRate, MaxAge, RetryFailedMinutes and DelayPoll may be 0, while ScanSamples and
    // CatchUpSamples need at least 1.
    checkAtLeast(problems, SectionDataCollection, "PollRate", collection.PollRate, 0);
    checkAtLeast(problems, SectionDataCollection, "ScanSamples", collection.ScanSamples, 1);
    checkAtLeast(problems, SectionDataCollection, "CatchUpSamples", collection.CatchUpSamples, 1);
    // With AgeEnable off, a negative MaxAge passes unreported.
    if (collection.AgeEnable)
        checkAtLeast(problems, SectionDataCollection, "MaxAge", collection.MaxAge, 0);
    checkAtLeast(problems, SectionDataCollection, "RetryFailedMinutes",
                 collection.RetryFailedMinutes, 0);
    checkAtLeast(problems, SectionMiscSettings, "DelayPoll", settings.misc.DelayPoll, 0);

    const FileLoadingSettings& loading = settings.fileLoading;
    // Folders are checked only while file loading is on. The archive folder is checked only when
    // PostLoadOption is 1, so with deletion chosen its value is ignored.
    if (loading.Enabled) {
        checkFolder(problems, "ActiveFolder", loading.ActiveFolder);
        if (loading.PostLoadOption == ArchiveLoadedFileOption)
            checkFolder(problems, "ArchiveFolder", loading.ArchiveFolder);
    }
    // An empty list means every check passed.
    return problems;
}

} // namespace tqc
