#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>

namespace tqc {

// The names under which the console may be addressed. A browser sends the name it resolved in
// the Host header, so a page of another site whose name was made to resolve to this computer
// (DNS rebinding) is told apart by it and refused.
class AllowedHosts {
public:
    // The listening address's own names: the address itself; for loopback also "localhost" and
    // the other loopback address; for the unspecified address every address of this computer.
    // `extraNames` are further names (e.g. the computer's DNS name), compared without case.
    AllowedHosts(const QHostAddress& listening, const QStringList& extraNames);

    // Whether the Host header `host` ("name", "name:port", "[v6]:port") names the console.
    bool allows(const QByteArray& host) const;

private:
    QStringList m_names; // lower case, IPv6 addresses without brackets
};

} // namespace tqc
