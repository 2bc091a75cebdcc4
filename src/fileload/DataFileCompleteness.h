#pragma once

#include "fileload/DataFileText.h"

#include <QString>

#include <optional>

namespace tqc {

// What a data file of the given layout ("SNUS" or "QTM") still lacks before it holds a whole
// sample, as the operator reads it ("its line holds 6 of 9 fields"); nothing when it is
// complete. Only a last line without its end can be unfinished: a SNUS line with fewer fields
// than its batch size calls for, a QTM header with fewer than its five fields. A QTM file's
// value lines are never counted against its batch size. A file that has ended its line and
// still does not add up is complete but wrong; the parser says why.
std::optional<QString> missingPart(const QString& layoutCode, const DataFileContent& content);

} // namespace tqc
