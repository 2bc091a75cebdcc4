/*
 * Supports the source editor. It finds which tables and fields an editable source type exposes,
 * opens the source file, empties its tables in one transaction, and compacts the file while the
 * other holders of it are closed. Failures go to the diagnostic log under the editor's form name.
 */
#include "source/SourceEditing.h"

#include "log/DiagnosticLogs.h"
#include "source/SourceCompaction.h"
#include "source/SourceType.h"

#include <QFileInfo>

namespace tqc {

namespace {

const QString EditorForm = QStringLiteral("frmSourceEditor");

} // namespace

std::optional<SourceEditorLayout> editorLayoutOf(const QString& dbSourceType) {
    const std::optional<SourceType> type = sourceTypeNamed(dbSourceType, 0);
    // An unknown or non-editable type gives no layout, and deleteAllRecords then does nothing and
    // reports success.
    if (!type || !type->editable)
        return std::nullopt;
    // The order field comes with an individual table only; a type without one gets an empty order
    // field.
    const bool ownIndvTable = !type->indvTable.isEmpty();
    return SourceEditorLayout{type->ScanTable, type->TimeField, type->KeyField, type->indvTable,
                              ownIndvTable ? type->IndvOrderField : QString()};
}

QString fileSizeMBText(const QString& path) {
    const QFileInfo file(path);
    // A missing file reads as 0.00. The size is in units of 1024×1024 bytes with two decimals:
    // 1572864 bytes gives "1.50".
    const double bytes = file.exists() ? double(file.size()) : 0.0;
    return QString::number(bytes / (1024.0 * 1024.0), 'f', 2);
}

SourceEditing::SourceEditing(ConnectionParameters fileSpec, const QString& dbSourceType,
                             DiagnosticLogs& logs, SourceFileHolders holders)
    : m_spec(std::move(fileSpec))
    , m_layout(editorLayoutOf(dbSourceType))
    , m_logs(logs)
    , m_holders(std::move(holders)) {}

bool SourceEditing::open() {
    if (m_db.isOpen())
        return true;
    if (m_db.open(m_spec))
        return true;
    reportError(QStringLiteral("GetData"), m_db.lastError());
    return false;
}

bool SourceEditing::deleteAllRecords() {
    m_failure.clear();
    if (!m_layout)
        return true;
    QStringList statements;
    // The sample table is emptied first, then the individual table; an empty name means there is
    // no such table and is skipped.
    for (const QString& table : {m_layout->sampleTable, m_layout->indvTable}) {
        if (table.isEmpty())
            continue;
        const std::optional<QString> quoted = m_db.dialect().quoteIdentifier(table);
        statements << QStringLiteral("DELETE FROM ") + quoted.value_or(QString());
    }
    // Each step runs only while all before it succeeded, so the first failure stops the rest. Its
    // error is taken before the rollback.
    bool done = m_db.begin();
    for (const QString& statement : std::as_const(statements))
        done = done && m_db.exec(statement);
    done = done && m_db.commit();
    if (done)
        return true;
    const DbError error = m_db.lastError();
    m_db.rollback();
    reportError(QStringLiteral("cmdDeleteAll_Click"), error);
    m_failure = error.description;
    return false;
}

std::optional<QString> SourceEditing::compactDatabase() {
    // Only holders that were open are reopened. m_db is closed as well, because compaction needs
    // every other connection gone. The editor reopens the file whatever the outcome.
    const bool othersWereOpen = m_holders.close && m_holders.close();
    m_db.close();
    const std::optional<QString> failure = compactSqliteFile(m_spec);
    open();
    if (othersWereOpen && m_holders.reopen)
        m_holders.reopen();
    if (failure)
        reportError(QStringLiteral("compactDB"), {m_spec.driver, QString(), *failure});
    return failure;
}

void SourceEditing::reportError(const QString& procedure, const DbError& error) {
    m_logs.reportError(EditorForm, procedure, 0, error.source, error.number, error.description);
}

} // namespace tqc
