#pragma once

#include <QString>
#include <QStringList>

namespace tqc {

// How `tqc-admin serve` was asked to run.
struct ConsoleOptions {
    QString settingsFile; // the admin's TravenorQC.ini naming the central database
    QString listen;       // "host:port"
    bool allowCommands = false;
    QString tokenFile;     // empty: a token is generated and printed
    QStringList hostNames; // further names the console answers to, besides the address's own
};

inline const QString DefaultConsoleAddress = QStringLiteral("127.0.0.1:8470");

// Runs the fleet console until the process is ended; the exit status (1: cannot start, 2: a bad
// option).
int runConsole(const ConsoleOptions& options);

} // namespace tqc
