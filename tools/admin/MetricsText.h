#pragma once

#include "FleetModel.h"

#include <QString>

#include <optional>

namespace tqc {

// The fleet in Prometheus's text exposition format, every name beginning "travenor_".
// `databaseUp` says whether the last read of the central database succeeded; when it failed,
// `fleet` is the one read before (its figures keep their values, `fleetAgeSeconds` tells how old
// they are). Without any fleet only travenor_console_database_up is given.
QString metricsText(const std::optional<FleetView>& fleet, bool databaseUp,
                    std::optional<qint64> fleetAgeSeconds = std::nullopt);

} // namespace tqc
