/*
 * Splits an SQL script into statements with a one-pass character scanner and runs them in one
 * transaction. Because empty pieces are dropped, a trailing semicolon runs nothing.
 */
#include "db/SqlScript.h"

#include "db/Database.h"

namespace tqc {

QStringList splitSqlScript(const QString& script) {
    QStringList statements;
    QString current;
    QChar quote; // the quote character while inside '...' or "..."
    const auto finish = [&] {
        const QString statement = current.trimmed();
        if (!statement.isEmpty())
            statements << statement;
        current.clear();
    };
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        // Inside quotes every character, ';' and "--" included, is kept as text.
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar(); // a doubled quote simply reopens on the next character
            continue;
        }
        if (c == u'-' && i + 1 < script.size() && script.at(i + 1) == u'-') {
            while (i < script.size() && script.at(i) != u'\n')
                ++i;
            // The newline is kept so a comment between two words still separates them; i stops on
            // the newline, which the loop's ++i then skips.
            current += u'\n';
            continue;
        }
        if (c == u';') {
            finish();
            continue;
        }
        if (c == u'\'' || c == u'"')
            quote = c;
        current += c;
    }
    finish();
    return statements;
}

bool runSqlScript(Database& db, const QString& script) {
    if (!db.begin())
        return false;
    for (const QString& statement : splitSqlScript(script)) {
        if (!db.exec(statement)) {
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

} // namespace tqc
