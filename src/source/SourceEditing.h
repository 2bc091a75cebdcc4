#pragma once

#include "db/ConnectionParameters.h"
#include "db/Database.h"

#include <QString>

#include <functional>
#include <optional>

namespace tqc {

class DiagnosticLogs;

// Where the editor finds the samples and their individual rows for one source type.
struct SourceEditorLayout {
    QString sampleTable; // e.g. "SampleData"
    QString sampleOrder; // the time column the samples are listed by, newest first
    QString sampleKey;   // the sample's key column, also the individuals' link to it
    QString indvTable;   // empty when the type keeps no separate individuals table
    QString indvOrder;   // the column numbering one sample's individuals
    bool hasIndividuals() const { return !indvTable.isEmpty(); }
};

// The editor's tables for dbSourceType, from its source type; nothing for a type that is not
// editable (NEO keeps its batches in the instrument's own views) and for an unknown code.
std::optional<SourceEditorLayout> editorLayoutOf(const QString& dbSourceType);

// The other connections to the source file (the relay's own source connection): closed before
// the file is replaced and reopened afterwards. close() tells whether one was open.
struct SourceFileHolders {
    std::function<bool()> close;
    std::function<void()> reopen;
};

// The size of a file in mebibytes as the editor shows it, "0.00"; "0.00" for a missing file.
QString fileSizeMBText(const QString& path);

// The text shown after any failed compaction (two line breaks follow it).
inline const QString CompactionFailedMessage =
    QStringLiteral("An error occurred while attempt to rename database \r\n\r\n");
inline const QString CompactionDoneMessage = QStringLiteral("Compact database procedure complete.");

// The source database editor's work on the local source file (an SQLite file): its own
// connection, emptying the sample tables, and compaction. Values are bound and table names
// come from the fixed layouts, quoted by the dialect.
class SourceEditing {
public:
    SourceEditing(ConnectionParameters fileSpec, const QString& dbSourceType, DiagnosticLogs& logs,
                  SourceFileHolders holders = {});

    // Opens the editor's own connection; a failure is logged as "GetData" and leaves it closed.
    bool open();
    Database& db() { return m_db; }
    const std::optional<SourceEditorLayout>& layout() const { return m_layout; }
    QString filePath() const { return m_spec.databaseName; }
    // GetFileDetails: the file's size as "0.00" mebibytes.
    QString fileSizeText() const { return fileSizeMBText(filePath()); }

    // "Delete ALL Records": the samples and their individuals in one transaction; false with
    // nothing deleted when any part fails (the reason in failure()).
    bool deleteAllRecords();
    const QString& failure() const { return m_failure; }

    // "Compact Database": closes every connection to the file, compacts it into a new file and
    // puts that in its place, then reopens them. The failure's description, or nothing.
    std::optional<QString> compactDatabase();

    // Reports a failure of the editor's own work in the message log (when enabled).
    void reportError(const QString& procedure, const DbError& error);

private:
    ConnectionParameters m_spec;
    std::optional<SourceEditorLayout> m_layout;
    DiagnosticLogs& m_logs;
    SourceFileHolders m_holders;
    Database m_db;
    QString m_failure;
};

} // namespace tqc
