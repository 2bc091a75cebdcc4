#pragma once

#include "FleetModel.h"
#include "RelayDetail.h"

#include <QString>

namespace tqc {

// The console's HTML. Every text that comes from the database is escaped here; styles and the
// script come from the program's resources under /static/.

// The fleet table alone: what the fleet page reloads in place. `stale`, when not empty, says why
// the figures are older than they should be.
QString fleetTable(const FleetView& fleet, const QString& stale = {});

// The whole fleet page around the table.
QString fleetPage(const FleetView& fleet, bool commandsAllowed, const QString& stale = {});

// A version as major.minor.patch: relays write "0.1" for 0.1.0, the console shows one form.
QString shownVersion(const QString& version);

// One relay: its status, charts, recent batches, events, and the command form when allowed.
QString relayPage(const RelayDetail& detail, bool commandsAllowed);

// A page that says what went wrong instead of the content: `heading` and `reason` as they stand.
QString problemPage(const QString& heading, const QString& reason);

} // namespace tqc
