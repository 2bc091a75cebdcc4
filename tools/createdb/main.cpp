// tqc-createdb: creates an empty target database (SQLite file or PostgreSQL database) or an
// empty source database of one type (SQLite file) from the DDL under schema/.

#include "CreateDatabase.h"
#include "SchemaFolder.h"
#include "source/SourceType.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace tqc;

namespace {

// Prints the message followed by the whole help text on standard error, and exits with 2 to set
// usage mistakes apart from failed creations, which exit with 1.
int usageError(const QCommandLineParser& parser, const QString& message) {
    std::fprintf(stderr, "tqc-createdb: %s\n\n%s", qPrintable(message),
                 qPrintable(parser.helpText()));
    return 2;
}

// Turns a create function's result into the exit status: a non-empty error goes to standard error
// with 1, otherwise "Created" and the name go to standard output with 0.
int outcome(const QString& error, const QString& created) {
    if (!error.isEmpty()) {
        std::fprintf(stderr, "tqc-createdb: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("Created %s\n", qPrintable(created));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tqc-createdb"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Creates an empty Travenor QC database from the schema files.\n"
        "  tqc-createdb target FILE                 SQLite target database\n"
        "  tqc-createdb target --postgres DBNAME    PostgreSQL target database\n"
        "  tqc-createdb source TYPE FILE            SQLite source database of TYPE\n"
        "                                           (SODIM, KC, QTM, NEO or SNUS)\n"
        "An existing file or database is never overwritten. The PostgreSQL password is\n"
        "taken from PGPASSWORD or ~/.pgpass."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("kind"), QStringLiteral("target or source"));
    parser.addPositionalArgument(QStringLiteral("arguments"),
                                 QStringLiteral("FILE, DBNAME or TYPE FILE"));
    // The default comes from defaultSchemaFolder, which needs the application object, so this
    // option is built only after app exists.
    const QCommandLineOption schemaDir(QStringLiteral("schema-dir"),
                                       QStringLiteral("Folder of the schema files."),
                                       QStringLiteral("dir"), defaultSchemaFolder());
    const QCommandLineOption postgres(QStringLiteral("postgres"),
                                      QStringLiteral("Create a PostgreSQL target database."));
    const QCommandLineOption host(QStringLiteral("host"),
                                  QStringLiteral("PostgreSQL host (default: local socket)."),
                                  QStringLiteral("host"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("PostgreSQL port."),
                                  QStringLiteral("port"), QStringLiteral("5432"));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("PostgreSQL user (default: login name)."),
                                  QStringLiteral("user"));
    parser.addOptions({schemaDir, postgres, host, port, user});
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    const QDir schema(parser.value(schemaDir));
    // value(0) gives an empty text when no positional argument was given, so every test below
    // fails and the usage error results, with no out-of-range access.
    const QString kind = args.value(0);

    // "target" takes exactly one further word: a file path for SQLite, or a database name when
    // --postgres is set.
    if (kind == QLatin1String("target") && args.size() == 2) {
        if (!parser.isSet(postgres))
            return outcome(createSqliteDatabase(schema.filePath("target/sqlite.sql"), args.at(1)),
                           args.at(1));
        bool portOk = false;
        const PostgresServer server{parser.value(host), parser.value(port).toInt(&portOk),
                                    parser.value(user)};
        // The port must parse as a number above zero; for example, "--port abc" or "--port 0" is a
        // usage error.
        if (!portOk || server.port <= 0)
            return usageError(parser, QStringLiteral("--port needs a port number"));
        // Named as created: PostgreSQL folds the name to lower case.
        return outcome(
            createPostgresDatabase(schema.filePath("target/postgresql.sql"), server, args.at(1)),
            QStringLiteral("PostgreSQL database ") + args.at(1).toLower());
    }
    if (kind == QLatin1String("source") && args.size() == 3) {
        // Source databases exist only as SQLite files, so --postgres is refused here.
        if (parser.isSet(postgres))
            return usageError(parser, QStringLiteral("source databases are SQLite files"));
        // The type is matched in upper case and its script is found in lower case, so "kc" and
        // "KC" both select source/kc.sql.
        const QString type = args.at(1).toUpper();
        if (!sourceTypeNamed(type, 0))
            return usageError(parser, QStringLiteral("unknown source type \"%1\"").arg(args.at(1)));
        return outcome(
            createSqliteDatabase(
                schema.filePath(QStringLiteral("source/%1.sql").arg(type.toLower())), args.at(2)),
            args.at(2));
    }
    // Any other shape ends here, including no arguments, an unknown kind or a wrong word count.
    return usageError(parser, QStringLiteral("expected \"target FILE\", \"target --postgres "
                                             "DBNAME\" or \"source TYPE FILE\""));
}
