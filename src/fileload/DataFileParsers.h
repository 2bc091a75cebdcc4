#pragma once

#include "fileload/DataFileDates.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tqc {

class Database;

// What became of one data file's content. Either the whole sample is in the source database, or
// nothing of it is and `reason` tells the operator why.
struct ParseOutcome {
    bool stored = false;
    QString reason;
    std::optional<qint32> SampleID;
    // The station's device code once a QTM file has been read completely: the relay's DeviceCode
    // from now on (in memory only).
    std::optional<QString> DeviceCode;

    static ParseOutcome refused(const QString& reason) {
        ParseOutcome outcome;
        outcome.reason = reason;
        return outcome;
    }
    static ParseOutcome storedAs(qint32 sampleId, std::optional<QString> deviceCode = {}) {
        ParseOutcome outcome;
        outcome.stored = true;
        outcome.SampleID = sampleId;
        outcome.DeviceCode = std::move(deviceCode);
        return outcome;
    }
};

// One SNUS record line: machine, product, comment, date/time, batch size N, N weights, pack
// count; later fields are ignored. One SampleData row and N SampleIndv rows.
ParseOutcome ProcessFile_SNUS(const QString& strDataString, Database& source,
                              DayMonthOrder dateOrder);

// The QTM file at `path`: a header (station, machine key, date/time, batch size, M), a line of M
// SampleIndv column names, then one individual per line. The station's section in
// `stationFile` (the settings file) gives the device code ("Device") and, under the machine
// key, the machine.
ParseOutcome ProcessFile_QTM(const QString& path, const QString& stationFile, Database& source,
                             DayMonthOrder dateOrder);

// The QTM parser's work on the file's lines once they are read.
ParseOutcome storeQtmLines(const QStringList& lines, const QString& stationFile, Database& source,
                           DayMonthOrder dateOrder);

} // namespace tqc
