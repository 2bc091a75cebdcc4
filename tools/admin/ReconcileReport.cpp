/*
 * Formats a Reconciliation for people and for spreadsheets. reconcileReportText counts each
 * verdict under its outcome column once for its day and once in the total. It then lists, through
 * sampleLine, the verdicts isWrong accepts and the remaining held ones. reconcileCsv writes one
 * row per verdict. Both name outcomes through outcomeText, which appends the reason to held ones.
 */
#include "ReconcileReport.h"

#include "db/DbDateTime.h"
#include "history/LogExport.h"
#include "log/ControlEscape.h"

#include <QMap>
#include <QStringList>

#include <array>

namespace tqc {

namespace {

// The columns of the table per day, in order.
enum Column { Samples, Once, Missing, MoreThanOnce, Deleted, Excluded, Held, Differ, Columns };
// Titles follow the Column order, so a new column needs its title at the same position; Columns
// sizes both this array and Counts.
const char* const ColumnTitles[Columns] = {"samples", "once",     "missing", "twice+",
                                           "deleted", "excluded", "held",    "differ"};
using Counts = std::array<qsizetype, Columns>;

Column columnOf(ReconcileOutcome outcome) {
    switch (outcome) {
    case ReconcileOutcome::RelayedOnce:
        return Once;
    case ReconcileOutcome::Missing:
        return Missing;
    case ReconcileOutcome::RelayedMoreThanOnce:
        return MoreThanOnce;
    case ReconcileOutcome::DeletedByValidation:
        return Deleted;
    case ReconcileOutcome::Excluded:
        return Excluded;
    case ReconcileOutcome::Held:
        break;
    }
    // Held, and any value the switch does not name, land in the held column.
    return Held;
}

QString heldText(HeldReason reason) {
    switch (reason) {
    case HeldReason::NoMachine:
        return QStringLiteral("no machine yet");
    case HeldReason::DataRefused:
        return QStringLiteral("data refused");
    case HeldReason::InTheFuture:
        return QStringLiteral("in the future");
    case HeldReason::OlderThanAgeLimit:
        return QStringLiteral("older than the age limit");
    case HeldReason::None:
        break;
    }
    // HeldReason::None gives empty text, so such a verdict reads "held: ".
    return {};
}

QString batchList(const QList<qint32>& batches) {
    QStringList ids;
    for (const qint32 id : batches)
        ids << QString::number(id);
    return ids.join(QStringLiteral(", "));
}

QString tableLine(const QString& label, const Counts& counts) {
    // leftJustified pads but does not cut, so a label over 12 characters shifts its row to the
    // right; each count takes 10 characters.
    QString line = label.leftJustified(12);
    for (int column = 0; column < Columns; ++column)
        line += QString::number(counts[column]).rightJustified(10);
    return line + u'\n';
}

// One line of the lists: time, sample key, what became of it, and why.
QString sampleLine(const SampleVerdict& verdict) {
    // A line reads, for example, "  <time>  sample K  missing (batch 7, 9), values differ:
    // detail", with control characters in key and detail escaped.
    QString line = QStringLiteral("  %1  sample %2  %3")
                       .arg(dateTimeToDb(verdict.time), escapeControls(verdict.key.text()),
                            outcomeText(verdict));
    if (!verdict.batches.isEmpty())
        line += QStringLiteral(" (batch %1)").arg(batchList(verdict.batches));
    if (verdict.valuesDiffer)
        line += QStringLiteral(", values differ");
    if (!verdict.detail.isEmpty())
        line += QStringLiteral(": ") + escapeControls(verdict.detail);
    return line + u'\n';
}

} // namespace

QString outcomeText(const SampleVerdict& verdict) {
    switch (verdict.outcome) {
    case ReconcileOutcome::RelayedOnce:
        return QStringLiteral("relayed once");
    case ReconcileOutcome::Missing:
        return QStringLiteral("missing");
    case ReconcileOutcome::RelayedMoreThanOnce:
        return QStringLiteral("relayed more than once");
    case ReconcileOutcome::DeletedByValidation:
        return QStringLiteral("deleted by validation");
    case ReconcileOutcome::Excluded:
        return QStringLiteral("excluded");
    case ReconcileOutcome::Held:
        break;
    }
    return QStringLiteral("held: ") + heldText(verdict.held);
}

QString reconcileReportText(const Reconciliation& reconciliation) {
    QMap<QString, Counts> days;
    Counts total{};
    QString wrong;
    QString held;
    qsizetype wrongCount = 0;
    for (const SampleVerdict& verdict : reconciliation.samples) {
        // Days are keyed by ISO date text, which sorts in calendar order, so the QMap yields rows
        // oldest first.
        Counts& day = days[verdict.time.date().toString(Qt::ISODate)];
        for (Counts* counts : {&day, &total}) {
            ++(*counts)[Samples];
            ++(*counts)[columnOf(verdict.outcome)];
            // Differ is counted on top of the outcome column, so the outcome columns alone add up
            // to samples and differ overlaps them.
            if (verdict.valuesDiffer)
                ++(*counts)[Differ];
        }
        // A verdict goes into at most one list; a held verdict that isWrong accepts is listed
        // under Wrong.
        if (isWrong(verdict)) {
            wrong += sampleLine(verdict);
            ++wrongCount;
        } else if (verdict.outcome == ReconcileOutcome::Held) {
            held += sampleLine(verdict);
        }
    }

    QString text =
        QStringLiteral("Device %1, %2 source: samples stamped from %3 (now %4)%5\n\n")
            .arg(escapeControls(reconciliation.device), reconciliation.sourceType,
                 dateTimeToDb(reconciliation.from), dateTimeToDb(reconciliation.now),
                 reconciliation.valuesCompared ? QStringLiteral(", values compared") : QString());
    QString heading = QStringLiteral("day").leftJustified(12);
    for (const char* title : ColumnTitles)
        heading += QString::fromLatin1(title).rightJustified(10);
    text += heading + u'\n';
    for (auto day = days.cbegin(); day != days.cend(); ++day)
        text += tableLine(day.key(), day.value());
    text += tableLine(QStringLiteral("total"), total);
    if (!wrong.isEmpty())
        text += QStringLiteral("\nWrong (%1):\n").arg(wrongCount) + wrong;
    if (!held.isEmpty())
        text += QStringLiteral("\nHeld (%1):\n").arg(total[Held]) + held;
    // The closing line depends only on wrongCount, so held samples alone still give the
    // nothing-missing line.
    text += wrongCount == 0
                ? QStringLiteral("\nNothing missing, relayed twice or different: %1 samples.\n")
                      .arg(total[Samples])
                : QStringLiteral("\n%1 of %2 samples need attention.\n")
                      .arg(wrongCount)
                      .arg(total[Samples]);
    return text;
}

QString reconcileCsv(const Reconciliation& reconciliation) {
    // Rows end in CRLF, header included.
    QString csv = QStringLiteral("Time,Sample,Outcome,Batches,Values,Detail\r\n");
    for (const SampleVerdict& verdict : reconciliation.samples) {
        // The Values cell stays empty when values were not compared, rather than reading "same".
        const QString values = !verdict.valuesCompared ? QString()
                               : verdict.valuesDiffer  ? QStringLiteral("different")
                                                       : QStringLiteral("same");
        const QStringList cells{dateTimeToDb(verdict.time),
                                verdict.key.text(),
                                outcomeText(verdict),
                                batchList(verdict.batches),
                                values,
                                verdict.detail};
        QStringList fields;
        // inertCell runs before csvField, so the quoting covers the text after it is made inert.
        for (const QString& cell : cells)
            fields << csvField(inertCell(cell));
        csv += fields.join(u',') + QStringLiteral("\r\n");
    }
    return csv;
}

} // namespace tqc
