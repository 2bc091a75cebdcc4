#pragma once

#include <QString>

namespace tqc {

inline QString programTitle() {
    return QStringLiteral("Travenor QC");
}

// The program's version as major.minor.patch, from the build's project version.
inline QString programVersionText() {
    return QStringLiteral("%1.%2.%3")
        .arg(TQC_VERSION_MAJOR)
        .arg(TQC_VERSION_MINOR)
        .arg(TQC_VERSION_PATCH);
}

} // namespace tqc
