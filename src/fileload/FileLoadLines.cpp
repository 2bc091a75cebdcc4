/*
 * Builds the operator's event-box sentences for data-file loading from names, reasons and counts,
 * and chooses singular or plural wording from the numbers.
 */
#include "fileload/FileLoadLines.h"

namespace tqc::FileLoadLines {

namespace {

QString dataFiles(qsizetype count) {
    // A count of 1 gets the singular; any other count, 0 included, gets the plural.
    return count == 1 ? QStringLiteral("1 data file") : QStringLiteral("%1 data files").arg(count);
}

QString span(int seconds) {
    // A whole number of minutes from one minute up is shown in minutes: 60 gives "1 minute" and
    // 120 gives "2 minutes", while 90 stays "90 seconds" and 0 stays "0 seconds".
    if (seconds % 60 == 0 && seconds >= 60)
        return seconds == 60 ? QStringLiteral("1 minute")
                             : QStringLiteral("%1 minutes").arg(seconds / 60);
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

} // namespace

QString loaded(const QStringList& names, qsizetype left) {
    // For example, names a, b and c with left 2 give "Data files loaded: 3 (a to c); 2 left for
    // the next cycle", and a single name a gives "Data file loaded: a".
    QString line = names.size() == 1 ? QStringLiteral("Data file loaded: ") + names.first()
                                     : QStringLiteral("Data files loaded: %1").arg(names.size());
    if (names.size() > 1)
        line += QStringLiteral(" (%1 to %2)").arg(names.first(), names.last());
    if (left > 0)
        line += QStringLiteral("; %1 left for the next cycle").arg(left);
    return line;
}

QString failed(const QString& name, const QString& reason, const QString& keptAs) {
    return QStringLiteral("Data file failed: %1 (%2); kept as %3").arg(name, reason, keptAs);
}

QString stuck(const QString& name, const QString& reason) {
    return QStringLiteral("Data file %1 stays in the active folder and is not loaded again: %2")
        .arg(name, reason);
}

QString notLoading(const QString& reason) {
    return QStringLiteral("Data files are not loaded: ") + reason;
}

QString notRegular(const QString& name, const QString& kind) {
    return QStringLiteral("%1 in the active folder is %2, not a data file: it is left as it is")
        .arg(name, kind);
}

QString incomplete(const QString& name, const QString& missing, int limitSeconds) {
    // The limit is shown through span, so 300 reads as "5 minutes".
    return QStringLiteral("Data file %1 is not complete (%2): it waits for the rest, and is "
                          "kept as failed if it stays so for %3")
        .arg(name, missing, span(limitSeconds));
}

QString incompleteTooLong(const QString& missing, int limitSeconds) {
    return QStringLiteral("The file is not complete (%1) and has not changed for %2")
        .arg(missing, span(limitSeconds));
}

QString offeredAgain(const QString& keptPath, const QString& name) {
    return QStringLiteral("Data file %1 has changed since it failed and is offered again as %2")
        .arg(keptPath, name);
}

QString leftWaiting(int changing, int incomplete, int stableSeconds) {
    // Only a nonzero count gets a part. Changing 1, incomplete 2 and 60 seconds give "Load ALL
    // left 3 data files waiting: 1 still being written (loaded once unchanged for 1 minute), 2 not
    // complete yet".
    QStringList parts;
    if (changing > 0)
        parts << QStringLiteral("%1 still being written (loaded once unchanged for %2)")
                     .arg(changing)
                     .arg(span(stableSeconds));
    if (incomplete > 0)
        parts << QStringLiteral("%1 not complete yet").arg(incomplete);
    return QStringLiteral("Load ALL left %1 waiting: %2")
        .arg(dataFiles(changing + incomplete), parts.join(QStringLiteral(", ")));
}

} // namespace tqc::FileLoadLines
