#pragma once

#include "db/Database.h"
#include "db/Dialect.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tqc {

struct SourceType;

// One statement the relay sends, built by the same functions the relay builds it with, filled
// with values a site check can run inside a transaction that is rolled back.
struct RelayStatement {
    enum class Side { Target, Source };
    // What the first column of the first row is, for the statements after it.
    enum class Yields { Nothing, RunKey, BatchKey };
    // A statement the relay sends through Database::insertReturningKey: the check does the same.
    struct KeyedInsert {
        QString table;
        QStringList columns;
        QString keyColumn;
    };

    QString label;
    Side side = Side::Target;
    SqlStatement statement;
    Yields yields = Yields::Nothing;
    std::optional<KeyedInsert> keyedInsert; // its values are statement.values
};

// What the statements are filled with. The keys are those the check's own run and batch got
// (any number for a listing).
struct StatementSubjects {
    QString workstation;
    QString deviceCode;
    QString machine;
    QString product;
    QDateTime now;
    qint32 kcRun = 1;
    qint32 kcInspBatch = 1;
};

// Every statement of one relay, in the order a save, a scan and the status row send them:
// those to the target on `targetEngine`, then those to a source of `sourceType` on
// `sourceEngine`. Texts that are built at run time are built at their largest size.
QList<RelayStatement> relayStatements(Engine targetEngine, Engine sourceEngine,
                                      const SourceType& sourceType,
                                      const StatementSubjects& subjects);

// The statements to the target alone, and to the source alone.
QList<RelayStatement> targetStatements(Engine engine, const StatementSubjects& subjects);
QList<RelayStatement> sourceStatements(Engine engine, const SourceType& sourceType,
                                       const StatementSubjects& subjects);

// Every distinct text of the relay's unattended work on `engine` (as target and as a source of
// any type), each once under a comment naming it, for reading and parsing; each followed by a
// line holding only "GO". The operator's dialogs send statements of their own, not listed here.
// `extra` (the site check's own statements) follow the relay's.
QString statementListing(Engine engine, const QList<RelayStatement>& extra = {});

} // namespace tqc
