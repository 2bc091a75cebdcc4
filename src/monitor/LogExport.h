#pragma once

#include <QAbstractItemModel>
#include <QStringList>

namespace tqc {

enum class ExportFormat { Csv, Xml };

// Writes every row and column of table (its display texts under its column headings) to path:
// CSV with a header line and standard quoting, or XML. Every secret is masked first. The file is
// replaced only once the whole export is written, so a failed export leaves a good file as it
// was. Returns the error's description, or an empty text on success.
QString ExportTable(const QAbstractItemModel& table, const QString& title, const QString& path,
                    ExportFormat format, const QStringList& secrets);

// One CSV field: quoted, with doubled quotes, when it holds a comma, a quote or a line break.
QString csvField(const QString& value);

} // namespace tqc
