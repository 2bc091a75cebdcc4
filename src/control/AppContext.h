#pragma once

#include "db/ServerTime.h"
#include "log/DiagnosticLogs.h"
#include "log/EventBox.h"
#include "platform/Clock.h"
#include "platform/WorkstationInfo.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QSize>
#include <QString>

namespace tqc {

// The program-wide state of one run, owned by the composition root and lent to its parts.
struct AppContext {
    // The clock must outlive this object.
    explicit AppContext(const Clock& programClock)
        : clock(programClock)
        , logs(programClock) {}

    const Clock& clock;
    QString AppFolder; // the program's folder: the settings file lies here
    bool ConfigMode = false;
    QDateTime StartDate;             // when this run started
    WorkstationIdentity workstation; // read when the boot delay ends
    QSize screenSize;
    Settings settings;
    SystemSettings system; // the target database's xcftSystem row
    DiagnosticLogs logs;
    EventBox events;

    QString iniPath() const;
};

} // namespace tqc
