#pragma once

#include <QString>

namespace tqc {

// Who and where this relay runs: read once when the boot delay ends and written into the status
// row, the event log and the audit rows.
struct WorkstationIdentity {
    QString ComputerName;
    QString NetworkUserName;
};

// The host name and the login name of the process's user (empty when the system has none).
WorkstationIdentity workstationInfo();

} // namespace tqc
