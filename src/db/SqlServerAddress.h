#pragma once

#include <QString>

namespace tqc {

// A server setting as the SQL Server ODBC drivers take it. "host", "host\instance" and
// "host,port" stay as written; "host:port" and "[address]:port", the forms other programs use,
// become "host,port" (FreeTDS would look the whole text up as a host name). Any other text with
// one colon cannot name a server for them and is refused with a line that says which forms work.
struct SqlServerAddress {
    QString server;  // the form to put into the connection string
    QString refusal; // why the setting cannot be used; empty when it can
};

SqlServerAddress sqlServerAddress(const QString& written);

} // namespace tqc
