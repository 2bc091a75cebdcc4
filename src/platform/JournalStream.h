#pragma once

#include <QString>

#include <cstdio>

namespace tqc {

// How much a line matters to whoever reads the journal: the syslog levels the journal keeps
// (`journalctl -p err` shows the errors alone).
enum class LogPriority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// Whether `file` is the stream the service manager hands to the journal: JOURNAL_STREAM names
// that stream's device and inode, and the file must be that very stream, not one a caller
// redirected elsewhere while the variable was inherited.
bool writesToJournal(std::FILE* file);

// Writes `line` and a line break to `file` and flushes it. On the journal's stream the line
// starts with its priority ("<3>"), which the journal takes off and keeps as the entry's level.
void writeLogLine(std::FILE* file, LogPriority priority, const QString& line);

} // namespace tqc
