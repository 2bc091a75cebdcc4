#pragma once

#include <QString>

#include <optional>

namespace tqc {

class Dialect;
struct Settings;

// The source columns that settings name and the relay reads from header and individual rows:
// MachineField, ProductField, UDF1Field and UDF2Field when their option takes the tag from the
// source (0), and the Field of every active mapping row. Each must be a plain column name, so
// that it can be quoted by the dialect should it ever stand in a statement; returns a message
// naming the first one that is not, or nothing when all are fine.
std::optional<QString> checkSourceColumnNames(const Settings& settings, const Dialect& dialect);

} // namespace tqc
