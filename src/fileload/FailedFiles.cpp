/*
 * Records each failed file's size and modification time in a note beside it, and compares that
 * record with how the file looks now. writeFailureNote runs as a file is kept, and lookWhenKept
 * reads the note back after a restart. The watch keys its entries by folder plus name, so kept and
 * forget need the path in that same form.
 */
#include "fileload/FailedFiles.h"

#include "db/Database.h"
#include "fileload/DataFileText.h"
#include "fileload/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace tqc {

namespace {

const QString NoteSuffix = QStringLiteral(".reason.txt");

QString lookLine(const FileLook& look) {
    // The time is written in UTC with milliseconds so lookWhenKept can parse it back, and
    // QDateTime compares moments, so it still equals the file's local modification time.
    return QStringLiteral("Kept at %1 bytes, last changed %2")
        .arg(look.size)
        .arg(look.modified.toUTC().toString(Qt::ISODateWithMs));
}

} // namespace

QString failureNotePath(const QString& keptPath) {
    return keptPath + NoteSuffix;
}

bool writeFailureNote(const QString& keptPath, const QDateTime& when, const QString& reason,
                      const FileLook& look) {
    // Written afresh, never through whatever stands at its name (a link made to send the note
    // elsewhere is removed, not followed).
    QFile note(failureNotePath(keptPath));
    note.remove();
    // NewOnly makes the open fail if anything has reappeared at the name since the removal, rather
    // than writing into it.
    if (!note.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text))
        return false;
    const QString text = dateTimeToDb(when) + QStringLiteral("  ") + reason + QLatin1Char('\n') +
                         lookLine(look) + QLatin1Char('\n');
    return note.write(text.toUtf8()) >= 0;
}

std::optional<FileLook> lookWhenKept(const QString& keptPath) {
    static const QRegularExpression line(
        QStringLiteral("^Kept at (\\d+) bytes, last changed (\\S+)$"));
    QString why;
    const auto note = readDataFile(failureNotePath(keptPath), why);
    if (!note)
        return std::nullopt;
    // The first line that matches with a number and a valid time wins, and the date-and-reason
    // line is passed over.
    for (const QString& text : note->lines) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        bool isNumber = false;
        const qint64 size = match.captured(1).toLongLong(&isNumber);
        const QDateTime modified = QDateTime::fromString(match.captured(2), Qt::ISODateWithMs);
        if (isNumber && modified.isValid())
            return FileLook{size, modified};
    }
    return std::nullopt;
}

void FailedFolderWatch::kept(const QString& path, const FileLook& look) {
    m_kept.insert(path, look);
}

void FailedFolderWatch::forget(const QString& path) {
    m_kept.remove(path);
}

QStringList FailedFolderWatch::changedFiles(const QString& folder, const QString& extension) {
    QSet<QString> present;
    QStringList changed;
    for (const QString& name : listDataFolder(folder, extension).dataFiles) {
        // With extension "txt" the notes themselves, such as "a.txt.reason.txt", are listed as
        // data files and must be skipped.
        if (name.endsWith(NoteSuffix, Qt::CaseInsensitive))
            continue;
        const QString path = QDir(folder).filePath(name);
        present << path;
        const FileLook now = lookOf(path);
        auto kept = m_kept.find(path);
        // An untracked path is seeded from its note, or from its present look when there is none,
        // so a noteless file is never counted as changed on first sight.
        if (kept == m_kept.end())
            kept = m_kept.insert(path, lookWhenKept(path).value_or(now));
        if (!(*kept == now))
            changed << path;
    }
    for (auto kept = m_kept.begin(); kept != m_kept.end();)
        kept = present.contains(kept.key()) ? std::next(kept) : m_kept.erase(kept);
    return changed;
}

} // namespace tqc
