#pragma once

#include "db/Database.h"

#include <QStringList>

namespace tqc {

// The loaded samples of a SNUS or QTM source as text rows, for comparing with a table:
// "Machine|Product|Comment|DateTime|BatchSize|PackCount" (SNUS) or
// "Device|Machine|DateTime|BatchSize|Measured" (QTM), and one row per individual:
// "SampleID|IndvID|Weight|PackCount" (SNUS) or "SampleID|IndvID|GW|SL" (QTM). Null shows as "-".
QStringList sampleRows(Database& source, const QString& layout);
QStringList individualRows(Database& source, const QString& layout);

} // namespace tqc
