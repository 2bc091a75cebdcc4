#include "db/SqlServerAddress.h"

namespace tqc {

namespace {

constexpr int HighestPort = 65535;

// A TCP port number, or 0 for a text that is none.
int portNumber(const QString& text) {
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && port >= 1 && port <= HighestPort && !text.startsWith(u'+') ? port : 0;
}

} // namespace

SqlServerAddress sqlServerAddress(const QString& written) {
    const QString server = written.trimmed();
    if (server.startsWith(u'[')) {
        const qsizetype close = server.indexOf(u']');
        const QString address = server.mid(1, close - 1);
        if (close > 1 && close == server.size() - 1)
            return {address, {}};
        if (close > 1 && server.at(close + 1) == u':' && portNumber(server.mid(close + 2)))
            return {address + u',' + server.mid(close + 2), {}};
    } else if (server.contains(u',') || server.contains(u'\\') || server.count(u':') != 1) {
        // A port or instance already in the drivers' form, or a bare IPv6 address.
        return {server, {}};
    } else {
        const qsizetype colon = server.indexOf(u':');
        if (colon > 0 && portNumber(server.mid(colon + 1)))
            return {server.left(colon) + u',' + server.mid(colon + 1), {}};
    }
    return {server, QStringLiteral("The server \"%1\" is not written in a form SQL Server's "
                                   "driver takes: write host, host,port or host\\instance")
                        .arg(written)};
}

} // namespace tqc
