#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

class QSqlDatabase;
class QSqlQuery;

namespace tqc {

// One diagnostic record an ODBC call left on its handle.
struct OdbcDiagnostic {
    QString state;   // the five-character SQLSTATE, e.g. "40001"
    qint64 native;   // the server's or the driver's own number, 0 when it has none
    QString message; // as the driver words it
};

// Every diagnostic record of the last call on a query's statement, or on a connection, in the
// order the driver gives them: the first is the failure itself, later ones follow from it ("the
// statement has been terminated"). Empty when the driver is not ODBC.
QList<OdbcDiagnostic> odbcDiagnostics(const QSqlQuery& query);
QList<OdbcDiagnostic> odbcDiagnostics(const QSqlDatabase& connection);

// Runs a query prepared through Qt's ODBC driver with `values` bound by position, text as UTF-16
// through the wide character type, so the driver sends it as Unicode whatever the process locale
// or the server's code page; Qt's own binding sends text in the client character set to drivers
// it takes for non-Unicode ones. Date-times keep their milliseconds. On failure `failure` holds
// the statement's diagnostic records.
bool execOdbcPrepared(QSqlQuery& query, const QVariantList& values, QList<OdbcDiagnostic>& failure);

} // namespace tqc
