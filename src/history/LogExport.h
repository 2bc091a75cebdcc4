#pragma once

#include <QAbstractItemModel>
#include <QStringList>

namespace tqc {

enum class ExportFormat { Csv, Xml };

// Writes every row and column of table (its display texts under its column headings) to path:
// CSV with a header line and standard quoting, every cell through inertCell; or XML, with the
// characters XML cannot carry written as visible escapes ("\x01", "\uFFFE"). Every secret is masked
// first. The file is replaced only once the whole export is written, so a failed export leaves a
// good file as it was. Returns the error's description, or an empty text on success.
QString exportTable(const QAbstractItemModel& table, const QString& title, const QString& path,
                    ExportFormat format, const QStringList& secrets);

// A cell a spreadsheet would run as a formula (starting with '=', '+', '-', '@', a tab or a
// carriage return) with an apostrophe before it, which spreadsheets show as text; a number such
// as "-5" stays as it is.
QString inertCell(const QString& value);

// One CSV field: quoted, with doubled quotes, when it holds a comma, a quote or a line break.
QString csvField(const QString& value);

} // namespace tqc
