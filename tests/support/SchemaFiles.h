#pragma once

#include <QString>

namespace tqc {

// The DDL under schema/ (TQC_SCHEMA_DIR, or the source tree's schema/), e.g. "target/sqlite.sql";
// an empty text when the file cannot be read.
QString schemaFilePath(const QString& relativePath);
QString readSchemaFile(const QString& relativePath);

} // namespace tqc
