#pragma once

#include "RelayStatements.h"
#include "db/ConnectionSecurity.h"
#include "db/Database.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tqc {

class Clock;
struct Settings;

// What a site check says about one connection: engine, transport (encrypted, certificate
// verified), server version, collation and isolation, one line each, for the report's head.
// Reads only.
QStringList describeConnection(Database& db, const QString& side, Encryption encryption);

// Every kind of statement the relay sends, after the findings on how the target is set up
// (TargetReadiness: a warning is reported but passes), run against the target (and the source) of
// `settings` inside one transaction on each that is rolled back at the end, so nothing stays
// behind. Each line of the report goes to `print` as soon as it is known: one per connection fact,
// one per statement ("ok" or the server's own message), and a last line with the outcome. Whether
// every statement passed.
bool runSiteCheck(const Settings& settings, const Clock& clock,
                  const std::function<void(const QString&)>& print);

// The statements the site check sends of its own on `engine` (connection facts and the
// target's set-up), for the statement listing.
QList<RelayStatement> siteCheckStatements(Engine engine);

} // namespace tqc
