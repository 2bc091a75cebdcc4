/*
 * Finds the Kerberos ticket cache this process would use, and words the hint added to a failed
 * integrated login through FreeTDS; integratedLoginHint looks the cache up again on each call.
 */
#include "db/KerberosTicket.h"

#include <QFileInfo>

#include <unistd.h>

namespace tqc {

QString kerberosTicketCache() {
    const QString named = qEnvironmentVariable("KRB5CCNAME");
    if (named.isEmpty()) {
        const QString usual = QStringLiteral("/tmp/krb5cc_%1").arg(getuid());
        return QFileInfo(usual).isFile() ? usual : QString();
    }
    // The text before the first colon names the cache kind, so "FILE:/tmp/c" gives kind FILE and
    // the file /tmp/c; with no colon, or a colon at position 0, the whole value is taken as a
    // plain path.
    const qsizetype colon = named.indexOf(u':');
    const QString kind = colon > 0 ? named.left(colon) : QString();
    if (!kind.isEmpty() && kind != QLatin1String("FILE"))
        return named;
    const QString file = kind.isEmpty() ? named : named.mid(colon + 1);
    return QFileInfo(file).isFile() ? named : QString();
}

QString integratedLoginHint() {
    const QString cache = kerberosTicketCache();
    return QStringLiteral(" (an integrated login through FreeTDS is a Kerberos login: the "
                          "service's user needs a ticket for the domain, from a keytab kept "
                          "current by a renewing kinit; ") +
           (cache.isEmpty() ? QStringLiteral("no ticket cache was found")
                            : QStringLiteral("the ticket cache is ") + cache) +
           u')';
}

} // namespace tqc
