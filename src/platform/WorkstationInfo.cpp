/*
 * Reports the host name and the login name of the effective user, as looked up in the password
 * database.
 */
#include "platform/WorkstationInfo.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace tqc {

namespace {

QString loginUserName() {
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no limit; 16384 bytes are used then.
    std::vector<char> buffer(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

WorkstationIdentity workstationInfo() {
    return {QSysInfo::machineHostName(), loginUserName()};
}

} // namespace tqc
