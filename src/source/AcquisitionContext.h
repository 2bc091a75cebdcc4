#pragma once

namespace tqc {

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
    Settings& settings;
    const SourceType& sourceType;
    Database& source;
    Database& target;
    CurrentDefaults& defaults;
    HandledSamples& handled;
    DiagnosticLogs& logs;
};

} // namespace tqc
