#pragma once

#include <QString>

namespace tqc {

// Where this process's Kerberos ticket cache is: KRB5CCNAME, else the library's usual file
// /tmp/krb5cc_<uid>. A file cache (FILE:path or a plain path) is named only when the file
// exists; a cache of another kind (KEYRING:, KCM:, DIR:) is named as set, since whether it holds
// a ticket cannot be seen from here. Empty when none was found.
QString kerberosTicketCache();

// What a failed integrated login through FreeTDS adds to the driver's text: that FreeTDS logs in
// to Windows accounts with Kerberos only, what the service needs for it, and which ticket cache
// it would use.
QString integratedLoginHint();

} // namespace tqc
