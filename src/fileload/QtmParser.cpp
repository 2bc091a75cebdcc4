/*
 * Turns a QTM-layout data file into one stored sample. The first line gives, by comma-separated
 * field, the station, the settings key for its machine, the date and time, the batch size and the
 * column count. The second line names the measure columns, and each further line is one
 * individual. A refusal before storeSample writes nothing.
 */
#include "db/Database.h"
#include "fileload/DataFileParsers.h"
#include "fileload/DataFileText.h"
#include "fileload/DelimitedField.h"
#include "fileload/SampleRows.h"
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"

#include <algorithm>

namespace tqc {

namespace {

const QString Comma = QStringLiteral(",");

// The program's own sections are never a station: a file must not read other settings into the
// source database.
bool isProgramSection(const QString& name) {
    // The name is trimmed and compared in any case, so a program section written with extra blanks
    // or other capitals is refused too.
    for (const char* section : {SectionConnections, SectionDataMapping, SectionDataCollection,
                                SectionBatchSettings, SectionMiscSettings, SectionDataFileLoading})
        if (name.trimmed().compare(QLatin1String(section), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

struct Station {
    QString Device;
    QString Machine;
};

std::optional<Station> stationNamed(const QString& stationFile, const QString& station,
                                    const QString& machineKey, QString& why) {
    if (isProgramSection(station)) {
        why = QStringLiteral("\"%1\" is not a station").arg(station);
        return std::nullopt;
    }
    // The second header field is not the machine itself but the key under the station whose value
    // is the machine.
    Station found{readIniValue(stationFile, station, QStringLiteral("Device"), QString()),
                  readIniValue(stationFile, station, machineKey, QString())};
    if (found.Device.isEmpty()) {
        why = QStringLiteral("The station \"%1\" has no Device in the settings file").arg(station);
        return std::nullopt;
    }
    if (found.Machine.isEmpty()) {
        why = QStringLiteral("The station \"%1\" has no machine for the key \"%2\"")
                  .arg(station, machineKey);
        return std::nullopt;
    }
    return found;
}

// The M column names of line 2, each a measure column of SampleIndv (in the table's spelling),
// none twice; nothing with the reason when one is not.
std::optional<QStringList> measureColumns(const QString& line, qint16 columnCount, Database& source,
                                          QString& why) {
    const auto known = source.tableColumns(QStringLiteral("SampleIndv"));
    if (!known) {
        why =
            QStringLiteral("The columns of SampleIndv cannot be read: ") + source.firstErrorText();
        return std::nullopt;
    }
    const DelimitedLine fields(line, Comma);
    QStringList names;
    // A column number past the line's last field yields an empty name, which is looked up like any
    // other name.
    for (qint16 j = 1; j <= columnCount; ++j) {
        const QString name = fields.field(j);
        // Matching ignores case, and the table's own spelling is kept so the insert names real
        // columns.
        const auto column = std::find_if(known->cbegin(), known->cend(), [&](const QString& c) {
            return c.compare(name, Qt::CaseInsensitive) == 0;
        });
        // storeSample fills SampleID and IndvID for every individual, so a file may not supply
        // them.
        const bool isKey = name.compare(QLatin1String("SampleID"), Qt::CaseInsensitive) == 0 ||
                           name.compare(QLatin1String("IndvID"), Qt::CaseInsensitive) == 0;
        if (column == known->cend() || isKey) {
            why =
                QStringLiteral("Column %1 \"%2\" is not a measure of SampleIndv").arg(j).arg(name);
            return std::nullopt;
        }
        // Duplicates are compared in the table's spelling, so "Weight" and "WEIGHT" count as the
        // same column.
        if (names.contains(*column)) {
            why = QStringLiteral("Column %1 \"%2\" is named twice").arg(j).arg(name);
            return std::nullopt;
        }
        names << *column;
    }
    return names;
}

} // namespace

ParseOutcome ProcessFile_QTM(const QString& path, const QString& stationFile, Database& source,
                             DayMonthOrder dateOrder) {
    QString why;
    const auto content = readDataFile(path, why);
    if (!content)
        return ParseOutcome::refused(why);
    return storeQtmLines(content->lines, stationFile, source, dateOrder);
}

ParseOutcome storeQtmLines(const QStringList& lines, const QString& stationFile, Database& source,
                           DayMonthOrder dateOrder) {
    if (lines.isEmpty())
        return ParseOutcome::refused(QStringLiteral("The file is empty"));
    const DelimitedLine header(lines.first(), Comma);
    QString why;
    const auto station = stationNamed(stationFile, header.field(1), header.field(2), why);
    if (!station)
        return ParseOutcome::refused(why);
    const QDateTime sampleTime = dataFileDateTime(header.field(3), dateOrder);
    if (!sampleTime.isValid())
        return ParseOutcome::refused(
            QStringLiteral("The date and time \"%1\" is not a date").arg(header.field(3)));
    const auto batchSize = countField(header.field(4), QStringLiteral("batch size"), why);
    if (!batchSize)
        return ParseOutcome::refused(why);
    const auto columnCount = countField(header.field(5), QStringLiteral("number of columns"), why);
    if (!columnCount)
        return ParseOutcome::refused(why);
    if (*columnCount < 0)
        return ParseOutcome::refused(
            QStringLiteral("The number of columns %1 is negative").arg(*columnCount));

    SampleRows rows;
    rows.sampleColumns = {"Device", "Machine", "DateTime", "BatchSize", "Measured"};
    rows.sampleValues = {station->Device, station->Machine, sampleTime, *batchSize, *columnCount};
    // A file that holds only the header stores a sample with no measure columns and no
    // individuals.
    if (lines.size() > 1) {
        const auto columns = measureColumns(lines.at(1), *columnCount, source, why);
        if (!columns)
            return ParseOutcome::refused(why);
        rows.individualColumns = *columns;
    }
    // Lines from the third on are individuals, so 2 lines mean 0 individuals, and 1 line gives -1,
    // which never exceeds the limit.
    if (lines.size() - 2 > MaxIndividuals)
        return ParseOutcome::refused(TooManyIndividuals);
    for (qsizetype l = 2; l < lines.size(); ++l) {
        const DelimitedLine values(lines.at(l), Comma);
        QVariantList individual;
        // Each individual gets exactly columnCount values: a short line gives NULL for the missing
        // ones, and fields past the count are ignored.
        for (qint16 j = 1; j <= *columnCount; ++j)
            individual << measuredValue(values.field(j));
        rows.individuals << individual;
    }
    const auto sampleId = storeSample(source, rows, why);
    if (!sampleId)
        return ParseOutcome::refused(why);
    return ParseOutcome::storedAs(*sampleId, station->Device);
}

} // namespace tqc
