/*
 * Prefixes log lines with a syslog level only when the output is the journal's own stream,
 * recognised by matching JOURNAL_STREAM's "device:inode" against the file's fstat.
 */
#include "platform/JournalStream.h"

#include <QByteArray>

#include <sys/stat.h>

namespace tqc {

bool writesToJournal(std::FILE* file) {
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const qsizetype colon = stream.indexOf(':');
    // No colon, or a colon first, means no device number: plain output.
    if (colon <= 0)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
    struct stat status {};
    if (!deviceOk || !inodeOk || ::fstat(::fileno(file), &status) != 0)
        return false;
    return qulonglong(status.st_dev) == device && qulonglong(status.st_ino) == inode;
}

void writeLogLine(std::FILE* file, LogPriority priority, const QString& line) {
    // E.g. a warning on the journal's stream is written as "<4>text".
    if (writesToJournal(file))
        std::fprintf(file, "<%d>", static_cast<int>(priority));
    std::fprintf(file, "%s\n", qPrintable(line));
    std::fflush(file);
}

} // namespace tqc
