#pragma once

#include <QString>

namespace tqc {

class UserPrompt;

// Stores the main window's data tags in "Batch Settings": Machine, Product, UDF1, UDF2 and
// MachineType (decimal), in that order, each through WriteIniValue, which tells the operator of
// a failure itself. True when every write succeeded.
bool SaveBatchSettings(const QString& iniPath, const QString& machine, const QString& product,
                       const QString& udf1, const QString& udf2, qint16 machineType,
                       UserPrompt& prompt);

} // namespace tqc
