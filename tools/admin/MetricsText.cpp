/*
 * Renders the fleet view as Prometheus text. An Exposition accumulates each family's HELP and TYPE
 * lines followed by its samples, so a family must be written before its samples, and each family's
 * samples stay together. metricsText writes the database gauge first and stops there without a
 * fleet. Otherwise it adds the fleet age, the drift tolerance, one gauge per relay figure through
 * relayFamily and two per-device families. Boolean figures become 0 or 1.
 */
#include "MetricsText.h"

#include <QStringList>

#include <algorithm>
#include <functional>

namespace tqc {

namespace {

// A label value with backslash, double quote and line feed escaped as the format requires.
QString labelValue(QString text) {
    // Backslash is replaced first so the backslashes added for quotes and line feeds are not
    // doubled: a"b\c becomes a\"b\\c.
    return text.replace(u'\\', QLatin1String("\\\\"))
        .replace(u'"', QLatin1String("\\\""))
        .replace(u'\n', QLatin1String("\\n"));
}

class Exposition {
public:
    void family(const QString& name, const QString& type, const QString& help) {
        // The multi-argument arg fills %1 with name, %2 with help and %3 with type, giving "# HELP
        // n h" then "# TYPE n gauge".
        m_text += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n").arg(name, help, type);
    }
    void sample(const QString& name, const QList<std::pair<QString, QString>>& labels,
                qint64 value) {
        QStringList pairs;
        for (const auto& [label, text] : labels)
            pairs << label + QStringLiteral("=\"") + labelValue(text) + u'"';
        // Labels keep their given order, and with none no braces are written:
        // travenor_relay_up{workstation="W",device="D"} 1 versus travenor_console_database_up 1.
        m_text += name + (pairs.isEmpty() ? QString() : u'{' + pairs.join(u',') + u'}') + u' ' +
                  QString::number(value) + u'\n';
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

using Labels = QList<std::pair<QString, QString>>;

Labels relayLabels(const FleetRelay& relay) {
    return {{QStringLiteral("workstation"), relay.workstation},
            {QStringLiteral("device"), relay.device}};
}

// One family with one sample per relay that has the figure.
void relayFamily(Exposition& out, const FleetView& fleet, const QString& name, const QString& help,
                 const std::function<std::optional<qint64>(const FleetRelay&)>& figure) {
    // The HELP and TYPE lines are written even when no relay yields a value; a figure returning
    // nullopt only leaves that relay out of the family.
    out.family(name, QStringLiteral("gauge"), help);
    for (const FleetRelay& relay : fleet.relays)
        if (const std::optional<qint64> value = figure(relay))
            out.sample(name, relayLabels(relay), *value);
}

} // namespace

QString metricsText(const std::optional<FleetView>& fleet, bool databaseUp,
                    std::optional<qint64> fleetAgeSeconds) {
    Exposition out;
    out.family(QStringLiteral("travenor_console_database_up"), QStringLiteral("gauge"),
               QStringLiteral("1 when the console could read the central database"));
    out.sample(QStringLiteral("travenor_console_database_up"), {}, databaseUp ? 1 : 0);
    // Without a fleet, only the database gauge is given, not zeros for the fleet figures.
    if (!fleet)
        return out.text();
    if (fleetAgeSeconds) {
        out.family(QStringLiteral("travenor_console_fleet_age_seconds"), QStringLiteral("gauge"),
                   QStringLiteral("Seconds since the figures below were read"));
        out.sample(QStringLiteral("travenor_console_fleet_age_seconds"), {}, *fleetAgeSeconds);
    }
    out.family(QStringLiteral("travenor_console_clock_drift_tolerance_seconds"),
               QStringLiteral("gauge"),
               QStringLiteral("Clock drift a relay may have before it counts as a problem"));
    out.sample(QStringLiteral("travenor_console_clock_drift_tolerance_seconds"), {},
               fleet->driftToleranceSeconds);

    relayFamily(out, *fleet, QStringLiteral("travenor_relay_up"),
                QStringLiteral("1 while the relay writes its status row, 0 when it is not "
                               "reporting or was stopped"),
                [](const FleetRelay& relay) {
                    // The bool converts to 1 or 0; a stopped relay counts as down even when it has
                    // no problems listed.
                    return std::optional<qint64>(
                        !relay.stopped && !relay.problems.contains(FleetProblem::NotReporting));
                });
    relayFamily(out, *fleet, QStringLiteral("travenor_relay_stopped"),
                QStringLiteral("1 when the relay's last status write was its stop (closed in "
                               "order, not died)"),
                [](const FleetRelay& relay) { return std::optional<qint64>(relay.stopped); });
    relayFamily(out, *fleet, QStringLiteral("travenor_relay_running"),
                QStringLiteral("1 while the relay reports its collection on (mode Running)"),
                [](const FleetRelay& relay) {
                    return std::optional<qint64>(relay.mode == QLatin1String("Running"));
                });
    // The optional figures pass through unchanged, so a relay that lacks one is simply absent from
    // that family.
    relayFamily(out, *fleet, QStringLiteral("travenor_relay_seconds_without_batch"),
                QStringLiteral("Seconds since the device's newest batch, or since the relay "
                               "started when that is later"),
                [](const FleetRelay& relay) { return relay.secondsWithoutBatch; });
    relayFamily(out, *fleet, QStringLiteral("travenor_relay_seconds_since_status_write"),
                QStringLiteral("Seconds since the relay last wrote its status row, by the "
                               "server's clock"),
                [](const FleetRelay& relay) { return relay.secondsSilent; });
    relayFamily(out, *fleet, QStringLiteral("travenor_relay_last_batch_id"),
                QStringLiteral("Newest batch key the relay reported; after its stop, the "
                               "device's newest batch key"),
                [](const FleetRelay& relay) { return relay.lastBatchId; });
    relayFamily(out, *fleet, QStringLiteral("travenor_relay_clock_drift_seconds"),
                QStringLiteral("Local minus server clock at the relay's last status write"),
                [](const FleetRelay& relay) { return relay.driftSeconds; });
    relayFamily(out, *fleet, QStringLiteral("travenor_relay_error_answer"),
                QStringLiteral("1 when the relay's row holds an (Error) answer"),
                [](const FleetRelay& relay) {
                    return std::optional<qint64>(
                        relay.problems.contains(FleetProblem::ErrorAnswer));
                });

    // Device names are sorted so the per-device lines come out in the same order on every scrape.
    QStringList devices = fleet->devices.keys();
    std::sort(devices.begin(), devices.end());
    const auto deviceFamily = [&](const QString& name, const QString& type, const QString& help,
                                  qint64 DeviceFigures::*figure) {
        out.family(name, type, help);
        // value() gets keys taken from keys(), so every device's figures exist; the member pointer
        // picks which figure the family shows.
        for (const QString& device : devices)
            out.sample(name, {{QStringLiteral("device"), device}},
                       fleet->devices.value(device).*figure);
    };
    deviceFamily(QStringLiteral("travenor_device_batches_last_hour"), QStringLiteral("gauge"),
                 QStringLiteral("Batches of the device dated within the last hour"),
                 &DeviceFigures::batchesLastHour);
    // Typed counter, unlike every other family here, which are gauges.
    deviceFamily(QStringLiteral("travenor_device_validation_deletions_total"),
                 QStringLiteral("counter"),
                 QStringLiteral("Batches of the device deleted by validation"),
                 &DeviceFigures::validationDeletions);
    return out.text();
}

} // namespace tqc
