#pragma once

#include <QDateTime>
#include <QString>

namespace tqc {

// The current data tags and the current machine's defaults, shared by the main window's
// "Batch Settings (Data Tags)" frame, sample reading and the batch save.
struct CurrentDefaults {
    QString DefaultMachine;
    QString DefaultProduct;
    QString DefaultUDF1;
    QString DefaultUDF2;
    QString CurrentProductType;
    QString DefaultProductDesc;
    QDateTime MachineActivation; // the machine's activation date-time, set by MapInspItem
};

} // namespace tqc
