/*
 * Answers prompts on a headless run by writing one log line per call to standard error, through
 * writeLogLine, so the journal keeps the line's priority.
 */
#include "platform/ConsolePrompt.h"

#include "platform/JournalStream.h"

namespace tqc {

namespace {

void writeToStderr(const QString& title, const QString& text, LogPriority priority,
                   const char* answer) {
    const QString heading = title.isEmpty() ? QStringLiteral("Travenor QC") : title;
    writeLogLine(stderr, priority, heading + QStringLiteral(": ") + text + QLatin1String(answer));
}

} // namespace

void ConsolePrompt::inform(const QString& text, const QString& title, PromptIcon icon) {
    // Exclamation boxes log as errors, so `journalctl -p err` shows them; all others log as
    // notices.
    writeToStderr(title, text,
                  icon == PromptIcon::Exclamation ? LogPriority::Error : LogPriority::Notice, "");
}

bool ConsolePrompt::askYesNo(const QString& text, const QString& title) {
    writeToStderr(title, text, LogPriority::Warning, " [answered No]");
    return false;
}

} // namespace tqc
