#pragma once

#include "Reconciliation.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace tqc {

class Database;
struct Settings;

struct ReconcileRequest {
    QDateTime from; // the oldest sample time to look at
    QDateTime now;  // the age limit and the future count from here
    // The relay's record of the samples whose batch validation deleted (may be absent).
    QString handledSamplesFile;
    bool compareValues = false;
    // How far the work is: samples done out of the window's samples.
    std::function<void(qsizetype done, qsizetype total)> progress;
};

// Tells for every source sample stamped from request.from on what became of it in the central
// database, with the relay's settings: device, source type, data tags, mapping and age limit.
// Only reads, in a handful of range reads (one read per sample with values compared). Nothing,
// with `error` saying why, when a database could not be read.
std::optional<Reconciliation> reconcile(Database& source, Database& target,
                                        const Settings& settings, const ReconcileRequest& request,
                                        QString& error);

} // namespace tqc
