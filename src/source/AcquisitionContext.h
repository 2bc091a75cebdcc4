#pragma once

#include "source/MeasurementMapping.h"

namespace tqc {

class Clock;
class Database;
class DiagnosticLogs;
class HandledSamples;
struct CurrentDefaults;
struct Settings;
struct SourceType;

// The program-wide state that the scan and sample reading work on. Every reference outlives the
// objects that hold this; values are read at every use, so reloaded settings and a new source
// type take effect at the next scan.
struct AcquisitionContext {
    const Settings& settings;
    const SourceType& sourceType;
    Database& source;
    Database& target;
    CurrentDefaults& defaults;
    ResolvedMapRows& mapping; // resolved for each sample's machine
    HandledSamples& handled;
    DiagnosticLogs& logs;
    const Clock& clock;
};

} // namespace tqc
