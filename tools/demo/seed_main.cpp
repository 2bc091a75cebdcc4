// tqc-demo-seed: makes a folder a ready demo for the relay (target and KC source databases and
// the settings file), creating only what is missing.

#include "DemoSeed.h"
#include "SchemaFolder.h"
#include "platform/ConsolePrompt.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tqc-demo-seed"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Creates, when absent, the demo target database, the demo KC source database and the\n"
        "relay's settings file in FOLDER. Existing files are left exactly as they are."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("The demo folder."));
    // The default comes from tqc::defaultSchemaFolder(), so --schema-dir is needed only when the
    // schema files live somewhere else.
    const QCommandLineOption schemaDir(QStringLiteral("schema-dir"),
                                       QStringLiteral("Folder of the schema files."),
                                       QStringLiteral("dir"), tqc::defaultSchemaFolder());
    parser.addOption(schemaDir);
    // process() handles --help and invalid options itself and ends the program there.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    // Exit codes: 2 for a usage error, 1 for a failed seeding, 0 on success.
    if (args.size() != 1) {
        std::fprintf(stderr, "tqc-demo-seed: expected one FOLDER\n\n%s",
                     qPrintable(parser.helpText()));
        return 2;
    }
    // seedDemoFolder reports a failed settings write through this prompt.
    tqc::ConsolePrompt prompt;
    const auto outcome = tqc::demo::seedDemoFolder(args.at(0), parser.value(schemaDir), prompt);
    // Created and kept files are printed even when seeding stopped with an error, so a partial run
    // still shows what it did make.
    for (const QString& path : outcome.created)
        std::printf("created %s\n", qPrintable(path));
    for (const QString& path : outcome.kept)
        std::printf("kept %s (already there)\n", qPrintable(path));
    if (!outcome.error.isEmpty()) {
        std::fprintf(stderr, "tqc-demo-seed: %s\n", qPrintable(outcome.error));
        return 1;
    }
    return 0;
}
