#pragma once

#include "fileload/DataFileText.h"

#include <QString>

#include <optional>

namespace tqc {

// What a data file of the given layout ("SNUS" or "QTM") still lacks before it holds a whole
// sample, as the operator reads it ("it holds 2 of 4 value lines"); nothing when it is complete.
// A file that says what it holds and holds less is one its writer has not finished: a SNUS line
// with fewer fields than its batch size calls for and no line end yet, a QTM file with fewer
// value lines than its batch size. A file that has ended its line and still does not add up is
// complete but wrong; the parser says why.
std::optional<QString> missingPart(const QString& layoutCode, const DataFileContent& content);

} // namespace tqc
