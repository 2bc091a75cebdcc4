#pragma once

#include "ManualClock.h"
#include "ScriptedPrompt.h"
#include "control/AppSteps.h"
#include "control/CollectionControl.h"
#include "control/SetupAccess.h"
#include "log/EventBox.h"
#include "settings/Settings.h"

#include <QStringList>

#include <functional>

namespace tqc {

// The collection control and the code panel on their own: settings, an event box, a manual
// clock, a scripted operator, connections that are up unless told otherwise, and every step
// plugged with a recorder that notes its name in `calls`. `scan` runs inside ScanSource.
class ControlRig {
public:
    ControlRig();

    ManualClock clock{QDateTime(QDate(2026, 3, 5), QTime(23, 59, 58))};
    Settings settings;
    EventBox events;
    ScriptedPrompt prompt;
    AppSteps steps;
    TimerIntervals intervals;
    bool connectionsUp = true;
    int connectionChecks = 0;
    QStringList calls;
    std::function<void()> scan;
    CollectionControl collection;
    SetupAccess setup;
};

} // namespace tqc
