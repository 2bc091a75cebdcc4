/*
 * Builds the console's pages as HTML strings. page() wraps every body in the shared head with the
 * static stylesheet and script, and adds a version footer. Small helpers make escaped cells,
 * headings, relay links and tables. fleetTable counts relay states into a summary line and one row
 * per relay, and relayPage joins one relay's status, command form, SVG charts and event tables.
 * Escaping happens where a text enters the markup, and markup that is already built is passed
 * along unescaped.
 */
#include "ConsolePages.h"

#include "StatusAdmin.h"
#include "SvgCharts.h"
#include "platform/ProgramIdentity.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace tqc {

namespace {

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// An invalid time shows as "-"; a valid one uses the QDateTime's own time spec, and no zone is
// printed.
QString dateText(const QDateTime& when) {
    return when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QStringLiteral("-");
}

// An absent figure shows "-", so an unknown value is not mistaken for zero.
QString figure(const std::optional<qint64>& value) {
    return value ? QString::number(*value) : QStringLiteral("-");
}

// Only the title is escaped here: `body` goes in as it stands, so each caller escapes the database
// texts it puts into it.
QString page(const QString& title, const QString& body) {
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width\">"
                          "<title>%1 - Travenor QC</title>"
                          "<link rel=\"stylesheet\" href=\"/static/console.css\">"
                          "<script src=\"/static/console.js\" defer></script></head>\n<body>")
               .arg(escaped(title)) +
           body +
           QStringLiteral("<footer>Travenor QC fleet console %1</footer></body></html>\n")
               .arg(programVersionText());
}

// `text` is escaped and `cssClass` is not; every call passes a fixed class name.
QString cell(const QString& text, const QString& cssClass = {}) {
    return (cssClass.isEmpty() ? QStringLiteral("<td>")
                               : QStringLiteral("<td class=\"%1\">").arg(cssClass)) +
           escaped(text) + QStringLiteral("</td>");
}

QString headings(const QStringList& names) {
    QString row = QStringLiteral("<tr>");
    for (const QString& name : names)
        row += QStringLiteral("<th>") + escaped(name) + QStringLiteral("</th>");
    return row + QStringLiteral("</tr>");
}

// The address of a relay's page (and chart item), every part percent-encoded.
QString relayAddress(const FleetRelay& relay, std::optional<qint64> item = std::nullopt) {
    // The result is escaped again where it goes into an href, turning & into &amp;, which the
    // browser reads back as &.
    QString address = QStringLiteral("/relay?workstation=") +
                      QString::fromLatin1(QUrl::toPercentEncoding(relay.workstation)) +
                      QStringLiteral("&device=") +
                      QString::fromLatin1(QUrl::toPercentEncoding(relay.device));
    // With item 42 the address ends in "&item=42"; without an item nothing is appended.
    if (item)
        address += QStringLiteral("&item=") + QString::number(*item);
    return address;
}

QString problemsCell(const FleetRelay& relay) {
    // Problems take precedence over the stopped state: a stopped relay that has problems lists its
    // problems.
    if (relay.problems.isEmpty())
        return relay.stopped ? QStringLiteral("<td class=\"stopped\">stopped</td>")
                             : QStringLiteral("<td class=\"ok\">ok</td>");
    // Each problem is turned into text, and the texts are joined into one cell of class problem,
    // so two problems read "first, second".
    QStringList texts;
    for (FleetProblem problem : relay.problems)
        texts << problemText(problem);
    return cell(texts.join(QStringLiteral(", ")), QStringLiteral("problem"));
}

QString heading(const QString& title, const QString& subtitle) {
    // A multi-argument arg fills %1 and %2 in one pass, so a title that itself contains "%2" is
    // not filled again.
    return QStringLiteral("<header><h1>%1</h1><p class=\"sub\">%2</p></header>")
        .arg(escaped(title), escaped(subtitle));
}

QString commandPanel(const FleetRelay& relay, bool commandsAllowed) {
    if (!commandsAllowed)
        return QStringLiteral(
            "<section><h2>Commands</h2><p class=\"readonly\">Read-only console: it was started "
            "without --allow-commands, so no command can be sent from here.</p></section>");
    QString options;
    for (const QString& name : remoteCommandNames())
        options += QStringLiteral("<option>") + escaped(name) + QStringLiteral("</option>");
    // The field names (workstation, device, command, section, key, third, token) are the ones
    // commandSent reads from the posted form. The data- attributes repeat workstation and device
    // for the script, and one multi-argument arg fills both uses of %1 and %2.
    return QStringLiteral(
               "<section><h2>Commands</h2>"
               "<form id=\"command\" method=\"post\" action=\"/command\" "
               "data-workstation=\"%1\" data-device=\"%2\">"
               "<input type=\"hidden\" name=\"workstation\" value=\"%1\">"
               "<input type=\"hidden\" name=\"device\" value=\"%2\">"
               "<label>Command <select name=\"command\" id=\"command-name\">%3</select></label>"
               "<label>Section <input name=\"section\" id=\"command-section\"></label>"
               "<label>Key <input name=\"key\" id=\"command-key\"></label>"
               "<label>Default or value <input name=\"third\" id=\"command-third\"></label>"
               "<label>Token <input name=\"token\" id=\"command-token\" type=\"password\" "
               "autocomplete=\"off\"></label>"
               "<button type=\"submit\" id=\"command-send\">Send</button></form>"
               "<p id=\"command-outcome\" class=\"outcome\" aria-live=\"polite\"></p>"
               "<p class=\"note\">Read Value takes section, key and default; Write Value "
               "section, key and value. The relay answers at its next status write (within "
               "30 seconds).</p></section>")
        .arg(escaped(relay.workstation), escaped(relay.device), options);
}

QString batchesTable(const QList<RecentBatch>& batches) {
    if (batches.isEmpty())
        return QStringLiteral("<p>No batches of this device.</p>");
    QString table =
        QStringLiteral("<table>") +
        headings({QStringLiteral("Batch ID"), QStringLiteral("Time"), QStringLiteral("Machine"),
                  QStringLiteral("Product"), QStringLiteral("Size"), QStringLiteral("Validation")});
    // An excluded batch shows "excluded:" followed by its comments in a problem cell; an unknown
    // size shows "-" through figure().
    for (const RecentBatch& batch : batches)
        table +=
            QStringLiteral("<tr>") + cell(QString::number(batch.id)) + cell(dateText(batch.date)) +
            cell(batch.machine) + cell(batch.product) + cell(figure(batch.size)) +
            (batch.excluded
                 ? cell(QStringLiteral("excluded:") + batch.comments, QStringLiteral("problem"))
                 : cell(QStringLiteral("counted"))) +
            QStringLiteral("</tr>");
    return table + QStringLiteral("</table>");
}

// `what` heads the middle column, and `empty` is the escaped sentence shown when there are no
// events.
QString eventsTable(const QList<LoggedEvent>& events, const QString& what, const QString& empty) {
    if (events.isEmpty())
        return QStringLiteral("<p>") + escaped(empty) + QStringLiteral("</p>");
    QString table = QStringLiteral("<table>") +
                    headings({QStringLiteral("Time"), what, QStringLiteral("Details")});
    for (const LoggedEvent& event : events)
        table += QStringLiteral("<tr>") + cell(dateText(event.at)) + cell(event.what) +
                 cell(event.details) + QStringLiteral("</tr>");
    return table + QStringLiteral("</table>");
}

QString itemChoice(const RelayDetail& detail) {
    QString links;
    // Each item becomes a link to this relay's page for that item, labelled by its description or,
    // when that is empty, by its number.
    for (const auto& [item, description] : detail.items)
        links += QStringLiteral(" <a href=\"%1\">%2</a>")
                     .arg(escaped(relayAddress(detail.relay, item)),
                          escaped(description.isEmpty() ? QString::number(item) : description));
    // With no items nothing is printed, not even the label.
    return links.isEmpty()
               ? QString()
               : QStringLiteral("<p class=\"note\">Items:") + links + QStringLiteral("</p>");
}

QString averagesSection(const RelayDetail& detail) {
    if (!detail.averages)
        return QStringLiteral("<p>No item statistics in the last 24 hours.</p>");
    const ItemAverages& averages = *detail.averages;
    // The note on missing limits appears only when neither a high nor a low limit is set; either
    // one is enough to leave it out.
    const QString limits =
        averages.high || averages.low
            ? QString()
            : QStringLiteral("<p class=\"note\">No average limits drawn: each relay keeps them "
                             "in its own settings file, and the central database holds none "
                             "for this item.</p>");
    // The description is escaped; the chart markup from itemAveragesChart and the item links go in
    // as built.
    return QStringLiteral("<h3>%1</h3>").arg(escaped(averages.description)) +
           itemAveragesChart(averages) + limits + itemChoice(detail);
}

} // namespace

QString shownVersion(const QString& version) {
    // Parts are counted from the dots: "0.1" has two parts and becomes "0.1.0", while "1.2.3", "1"
    // and an empty string are returned unchanged.
    const qsizetype parts = version.count(u'.') + 1;
    return parts == 2 ? version + QStringLiteral(".0") : version;
}

QString fleetTable(const FleetView& fleet, const QString& stale) {
    // The two counts are independent: a stopped relay that also has problems is counted in both.
    const qsizetype troubled =
        std::count_if(fleet.relays.cbegin(), fleet.relays.cend(),
                      [](const FleetRelay& r) { return !r.problems.isEmpty(); });
    const qsizetype stopped = std::count_if(fleet.relays.cbegin(), fleet.relays.cend(),
                                            [](const FleetRelay& r) { return r.stopped; });
    // The stale warning, when given, comes before the summary line; "relay" is singular only for
    // exactly one relay.
    QString table =
        (stale.isEmpty()
             ? QString()
             : QStringLiteral("<p class=\"problem\">") + escaped(stale) + QStringLiteral("</p>")) +
        QStringLiteral("<p class=\"note\">%1 %2, %3 with problems, %4 stopped. Server time "
                       "%5.</p>")
            .arg(fleet.relays.size())
            .arg(fleet.relays.size() == 1 ? QStringLiteral("relay") : QStringLiteral("relays"))
            .arg(troubled)
            .arg(stopped)
            .arg(escaped(dateText(fleet.serverNow)));
    // An empty fleet still gets the summary line, followed by a sentence in place of the table.
    if (fleet.relays.isEmpty())
        return table + QStringLiteral("<p>No relay has written a status row yet.</p>");
    table += QStringLiteral("<table id=\"fleet\">") +
             headings({QStringLiteral("State"), QStringLiteral("Workstation"),
                       QStringLiteral("Device"), QStringLiteral("Version"), QStringLiteral("Mode"),
                       QStringLiteral("Last batch or answer"), QStringLiteral("Newest batch date"),
                       QStringLiteral("Drift (s)"), QStringLiteral("Since write (s)"),
                       QStringLiteral("Started")});
    // Each row's class is fine or trouble, depending on whether the relay has problems, and its
    // workstation links to the relay page.
    for (const FleetRelay& relay : fleet.relays)
        table += QStringLiteral("<tr class=\"%1\">")
                     .arg(relay.problems.isEmpty() ? QStringLiteral("fine")
                                                   : QStringLiteral("trouble")) +
                 problemsCell(relay) +
                 QStringLiteral("<td><a href=\"%1\">%2</a></td>")
                     .arg(escaped(relayAddress(relay)), escaped(relay.workstation)) +
                 cell(relay.device) + cell(shownVersion(relay.version)) + cell(relay.mode) +
                 cell(relay.recent) + cell(dateText(relay.lastBatchDate)) +
                 cell(figure(relay.driftSeconds)) + cell(figure(relay.secondsSilent)) +
                 cell(dateText(relay.started)) + QStringLiteral("</tr>");
    return table + QStringLiteral("</table>");
}

QString fleetPage(const FleetView& fleet, bool commandsAllowed, const QString& stale) {
    // The div's data-refresh address is the path whose reply is fleetTable alone, so the script
    // can swap the table without reloading the page.
    return page(
        QStringLiteral("Fleet"),
        heading(QStringLiteral("Travenor QC fleet"),
                commandsAllowed ? QStringLiteral("Commands allowed: open a relay to send one.")
                                : QStringLiteral("Read-only console.")) +
            QStringLiteral("<main><div id=\"fleet-table\" data-refresh=\"/fleet-table\">") +
            fleetTable(fleet, stale) +
            QStringLiteral("</div><p id=\"refresh-state\" class=\"note\">Refreshes every "
                           "10 seconds.</p>"
                           "<p class=\"note\"><a href=\"/metrics\">Metrics</a></p></main>"));
}

QString relayPage(const RelayDetail& detail, bool commandsAllowed) {
    const FleetRelay& relay = detail.relay;
    // A stopped relay shows "Stopped" in place of its mode in the subtitle.
    QString body = heading(relay.workstation + QStringLiteral(" / ") + relay.device,
                           (relay.stopped ? QStringLiteral("Stopped") : relay.mode) +
                               QStringLiteral(" - version ") + shownVersion(relay.version));
    body += QStringLiteral("<main><p><a href=\"/\">&larr; Fleet</a></p><table>") +
            headings({QStringLiteral("State"), QStringLiteral("Last batch or answer"),
                      QStringLiteral("Drift (s)"), QStringLiteral("Since write (s)"),
                      QStringLiteral("Started")}) +
            QStringLiteral("<tr>") + problemsCell(relay) + cell(relay.recent) +
            cell(figure(relay.driftSeconds)) + cell(figure(relay.secondsSilent)) +
            cell(dateText(relay.started)) + QStringLiteral("</tr></table>");
    // The panel holds the form only when commands are allowed; otherwise it holds a read-only
    // note.
    body += commandPanel(relay, commandsAllowed);
    // The hour chart is anchored with hourStart of the server time carried in detail.serverNow,
    // not of this machine's clock.
    body += QStringLiteral("<section class=\"charts\"><div><h2>Batches per hour, last 24 "
                           "hours</h2>") +
            batchesPerHourChart(detail.batchesPerHour, hourStart(detail.serverNow)) +
            QStringLiteral("</div><div><h2>Item averages</h2>") + averagesSection(detail) +
            QStringLiteral("</div></section>");
    // Both event tables share eventsTable and differ only in the middle heading and the sentence
    // for the empty case.
    body += QStringLiteral("<section><h2>Recent batches</h2>") + batchesTable(detail.batches) +
            QStringLiteral("</section><section><h2>Deleted by validation</h2>") +
            eventsTable(detail.deletions, QStringLiteral("Batch ID"),
                        QStringLiteral("No batch of this device was deleted by validation.")) +
            QStringLiteral("</section><section><h2>Starts and stops of this workstation</h2>") +
            eventsTable(detail.startsAndStops, QStringLiteral("Event"),
                        QStringLiteral("No start or stop logged.")) +
            QStringLiteral("</section></main>");
    return page(relay.workstation + QStringLiteral(" / ") + relay.device, body);
}

QString problemPage(const QString& title, const QString& reason) {
    // Title and reason are escaped; the heading gets an empty subtitle, and the page ends with a
    // link back to the fleet.
    return page(title, heading(title, QString()) + QStringLiteral("<main><p class=\"problem\">") +
                           escaped(reason) +
                           QStringLiteral("</p><p><a href=\"/\">Fleet</a></p></main>"));
}

} // namespace tqc
