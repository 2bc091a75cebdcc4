/*
 * Keeps the lower-case host names a request's Host header may carry, and checks headers against
 * them. The constructor gathers the listening address, plus localhost and further addresses for
 * loopback or unspecified ones. It strips IPv6 scope suffixes and passes extra names through the
 * same hostName parser that allows uses, so both sides compare in one form.
 */
#include "AllowedHosts.h"

#include <QNetworkInterface>

namespace tqc {

namespace {

// The name part of a Host header, without port and brackets; empty when it is malformed.
QString hostName(const QByteArray& host) {
    // Decoded, trimmed and lowered first: "Example.COM:8080" becomes "example.com:8080".
    QString text = QString::fromLatin1(host).trimmed().toLower();
    // Bracketed IPv6: "[::1]:8080" gives "::1". A missing ']' or text after it other than ":port"
    // gives empty, which allows refuses.
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        const QString after = close < 0 ? QString() : text.mid(close + 1);
        if (close < 0 || !(after.isEmpty() || after.startsWith(u':')))
            return {};
        return text.mid(1, close - 1);
    }
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 0)
        text.truncate(colon);
    // A trailing dot is dropped, so "host." and "host" compare equal.
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

} // namespace

AllowedHosts::AllowedHosts(const QHostAddress& listening, const QStringList& extraNames) {
    QList<QHostAddress> addresses{listening};
    if (listening.isLoopback()) {
        m_names << QStringLiteral("localhost");
        addresses << QHostAddress(QHostAddress::LocalHost)
                  << QHostAddress(QHostAddress::LocalHostIPv6);
    } else if (listening == QHostAddress(QHostAddress::Any) ||
               listening == QHostAddress(QHostAddress::AnyIPv4) ||
               listening == QHostAddress(QHostAddress::AnyIPv6)) {
        m_names << QStringLiteral("localhost");
        addresses << QNetworkInterface::allAddresses();
    }
    for (const QHostAddress& address : addresses)
        m_names << QHostAddress(address.toString().section(u'%', 0, 0)).toString().toLower();
    for (const QString& name : extraNames)
        m_names << hostName(name.toLatin1());
    // Drops the empty results of extra names that hostName could not parse.
    m_names.removeAll(QString());
    m_names.removeDuplicates();
}

bool AllowedHosts::allows(const QByteArray& host) const {
    const QString name = hostName(host);
    // An unparsable header is refused even if the list were to hold an empty name.
    return !name.isEmpty() && m_names.contains(name);
}

} // namespace tqc
