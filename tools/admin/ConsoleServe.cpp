/*
 * Starts the fleet console from its command-line options: it checks the listen address and the
 * token options, reads the settings, then builds the database thread, the routes and the server,
 * each holding a reference to the one before, so all stay alive as locals until the event loop
 * ends. A bad option returns 2 and a failure to start returns 1. It prints where it listens and
 * then runs the Qt event loop.
 */
#include "ConsoleServe.h"

#include "AllowedHosts.h"
#include "CentralDatabaseThread.h"
#include "CommandToken.h"
#include "ConsoleRoutes.h"
#include "ConsoleServer.h"
#include "platform/Clock.h"
#include "settings/SettingsLoader.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>

namespace tqc {

namespace {

// Prints the message after the tool's name on stderr and returns `status`, so a caller can refuse
// and return in one statement.
int refuse(const QString& message, int status) {
    std::fprintf(stderr, "tqc-admin: %s\n", qPrintable(message));
    return status;
}

// "host:port" with a numeric host ("[::1]:8470" for IPv6).
bool parseAddress(const QString& text, QHostAddress& address, quint16& port) {
    // Splits at the last colon so an IPv6 host keeps its own colons: "[::1]:8470" gives host
    // "[::1]" and port text "8470". No colon, or one at index 0 (no host), fails.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    // The brackets only mark an IPv6 host in "host:port"; the host is parsed from the text inside
    // them.
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok);
    if (!ok || number > 65535 || !address.setAddress(host))
        return false;
    port = quint16(number);
    return true;
}

} // namespace

int runConsole(const ConsoleOptions& options) {
    QHostAddress address;
    quint16 port = 0;
    if (!parseAddress(options.listen, address, port))
        return refuse(QStringLiteral("--listen takes an address and a port, e.g. %1")
                          .arg(DefaultConsoleAddress),
                      2);
    // A token file without --allow-commands is refused rather than ignored.
    if (!options.tokenFile.isEmpty() && !options.allowCommands)
        return refuse(QStringLiteral("--token-file only goes with --allow-commands"), 2);

    std::optional<QByteArray> token;
    if (options.allowCommands) {
        QString reason;
        // With no token file a fresh token is generated; a file that cannot be read leaves `token`
        // empty with `reason` saying why.
        token = options.tokenFile.isEmpty() ? generateCommandToken()
                                            : readCommandToken(options.tokenFile, reason);
        if (!token)
            return refuse(reason, 1);
    }

    Settings settings;
    DiagnosticLogs logs(systemClock());
    GetSettings(options.settingsFile, settings, logs);
    CentralDatabaseThread database(settings);
    ConsoleRoutes routes(database, token);
    ConsoleServer server(routes, AllowedHosts(address, options.hostNames));
    // `bound` is the port actually taken, which differs from `port` when 0 was asked; 0 means
    // listening failed.
    const quint16 bound = server.listen(address, port);
    if (bound == 0)
        return refuse(QStringLiteral("cannot listen on %1").arg(options.listen), 1);

    // An IPv6 address is bracketed in the printed URL, as in the "host:port" form it was given in.
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[") + address.toString() + QStringLiteral("]")
                             : address.toString();
    std::printf("Travenor QC fleet console on http://%s:%u/ (%s)\n", qPrintable(host),
                unsigned(bound), token ? "commands allowed" : "read-only");
    // The token is printed only when it was generated, since nobody else knows it; one read from a
    // file is not echoed.
    if (token && options.tokenFile.isEmpty())
        std::printf("command token: %s\n", token->constData());
    if (!address.isLoopback())
        std::printf("warning: listening beyond this computer, over plain HTTP\n");
    std::fflush(stdout);
    // Blocks in the event loop; its result becomes the exit status.
    return QCoreApplication::exec();
}

} // namespace tqc
