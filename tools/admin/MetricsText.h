#pragma once

#include "FleetModel.h"

#include <QString>

#include <optional>

namespace tqc {

// The fleet in Prometheus's text exposition format, every name beginning "travenor_". Without a
// fleet (the central database could not be read) only travenor_console_database_up 0 is given,
// so that monitoring can alert on it.
QString metricsText(const std::optional<FleetView>& fleet);

} // namespace tqc
