#include "platform/ConsolePrompt.h"

#include <cstdio>

namespace tqc {

namespace {

void writeToStderr(const QString& title, const QString& text, const char* answer) {
    const QString heading = title.isEmpty() ? QStringLiteral("Travenor QC") : title;
    std::fprintf(stderr, "%s: %s%s\n", qPrintable(heading), qPrintable(text), answer);
    std::fflush(stderr);
}

} // namespace

void ConsolePrompt::inform(const QString& text, const QString& title, PromptIcon) {
    writeToStderr(title, text, "");
}

bool ConsolePrompt::askYesNo(const QString& text, const QString& title) {
    writeToStderr(title, text, " [answered No]");
    return false;
}

} // namespace tqc
