/*
 * Holds the fixed table of instrument source types and looks them up by settings code. Each
 * builder function fills one SourceType with its key, time and row-numbering columns and the fixed
 * pieces of its queries. qtm() and snus() both start from loadedSamples() and add only their code,
 * caption and fields. sourceTypes() builds the array once and hands out a span over it.
 * sourceTypeNamed() returns a copy with the requested ScanSamples, and SetSourceTypeStrings() adds
 * a message to the operator when nothing matches.
 */
#include "source/SourceType.h"

#include "platform/UserPrompt.h"

namespace tqc {

const QStringList& neoMeasureNames() {
    // Built once, on first call. The order is the order the individual query reads the measures:
    // 26 names, 12 segment names and 17 more, 55 in all.
    static const QStringList names = [] {
        QStringList list{"Length",           "IndividualWeight",
                         "SizeLaser",        "Ovality",
                         "Roundness",        "Shape",
                         "Ventilation",      "PDOpen",
                         "PDClose",          "PD",
                         "Hardness",         "Softness",
                         "DepressDiameter",  "Depression",
                         "PCDiameter",       "Resiliance",
                         "ResilianceReturn", "EnvelopeVent",
                         "TipVentilation",   "TotalVentilation",
                         "Moisture",         "Density",
                         "SizeTape",         "TotalPZ",
                         "PZLoading",        "HighPZSpots"};
        // Adds PZForSegment1 through PZForSegment12.
        for (int segment = 1; segment <= 12; ++segment)
            list << QStringLiteral("PZForSegment%1").arg(segment);
        list << QStringList{"PZContentDryWt", "PZContentWetWt", "MeanPhi",     "MeanA",
                            "LengthNL",       "SizeLaser1",     "Ovality1",    "Roundness1",
                            "Shape1",         "SizeLaser2",     "Ovality2",    "Roundness2",
                            "Shape2",         "TobaccoWeight",  "LitDenseEnd", "FilterDenseEnd",
                            "DenseEndOffset"};
        return list;
    }();
    return names;
}

namespace {

// One NEO individual is one result: each measure is the smallest value the view gives it.
QString neoResultQueryHead() {
    // Each measure becomes an aggregate aliased to its own name, for example
    // "MIN(vwSelectNumericResults.Length) AS Length".
    QStringList items;
    for (const QString& measure : neoMeasureNames())
        items << QStringLiteral("MIN(vwSelectNumericResults.%1) AS %1").arg(measure);
    items.last().replace(QLatin1String(" AS "), QLatin1String(" As "));
    // The text ends right after "Result.Batchid = ", so the sample's key and the query tail are
    // appended to it.
    return QStringLiteral(
               "SELECT Result.Batchid, vwSelectNumericResults.ResultId, Result.Created, ") +
           items.join(QLatin1String(", ")) +
           QStringLiteral(
               " FROM Result INNER JOIN Batch ON Result.Batchid = Batch.BatchId INNER JOIN "
               "vwSelectNumericResults ON Result.ResultId = vwSelectNumericResults.ResultId "
               "GROUP BY vwSelectNumericResults.ResultId, Result.Batchid, Result.Created "
               "HAVING (Result.Batchid = ");
}

// The measurement columns the options dialog offers for NEO, by name.
QStringList neoFields() {
    // A list separate from neoMeasureNames(), ordered by name with the twelve segment fields
    // placed among the PZ names. It also offers profile names that the individual query does not
    // read.
    QStringList fields{"DenseEndOffset",
                       "Density",
                       "DensityProfile",
                       "DepressDiameter",
                       "Depression",
                       "EnvelopeVent",
                       "FilterDenseEnd",
                       "Hardness",
                       "HighPZSpots",
                       "IndividualWeight",
                       "LaserLength",
                       "Length",
                       "LengthNL",
                       "LitDenseEnd",
                       "MeanA",
                       "MeanPhi",
                       "Moisture",
                       "MoistureProfile",
                       "Ovality",
                       "Ovality1",
                       "Ovality2",
                       "PCDiameter",
                       "PD",
                       "PDClose",
                       "PDOpen",
                       "PZContentDryWt",
                       "PZContentWetWt"};
    for (int segment = 1; segment <= 12; ++segment)
        fields << QStringLiteral("PZForSegment") + QString::number(segment);
    fields << QStringList{"PZLoading",     "PZProfile",  "Resilience",       "ResilienceReturn",
                          "Roundness",     "Roundness1", "Roundness2",       "Shape",
                          "Shape1",        "Shape2",     "SizeLaser",        "SizeLaser1",
                          "SizeLaser2",    "SizeTape",   "Softness",         "TipVentilation",
                          "TobaccoWeight", "TotalPZ",    "TotalVentilation", "Ventilation"};
    return fields;
}

SourceType sodim() {
    SourceType t;
    t.dbSourceType = "SODIM";
    t.caption = "Sodim (Sodiline, Sodimat, Sodimax)";
    t.machineColumn = "MachineCode";
    t.fields = {"Weight",     "WeightCor",   "Moisture1",    "PressureDrop",    "PressureDrop_FE",
                "FilterVent", "PaperVent",   "Moisture2",    "Dia_Cir",         "Ovality",
                "Hardness",   "HardnessCor", "HardnessDiff", "HardnessDiffCor", "Length"};
    t.probeQuery = "Select * from QualityTests";
    // Rows are reserved by a flag, so the scan condition and both query tails read only rows whose
    // ReservedFlag is 0.
    t.reservesRows = true;
    t.KeyField = "ReservedCounter";
    t.TimeField = "DateTime";
    t.IndvOrderField = "RodID";
    t.ScanTable = "QualityTests";
    t.ScanCondition = "ReservedFlag = 0";
    // One scan row per key and time, counting only the rows marked as the last rod.
    t.ScanGrouping = " GROUP BY ReservedCounter, DateTime, QualityTests.IsLastRod"
                     " Having QualityTests.IsLastRod = 1";
    // The header and individual queries read the same table. The header takes the last-rod row,
    // and the individuals take every free row ordered by RodID.
    t.HeaderQueryHead = "SELECT * from QualityTests WHERE ReservedCounter = ";
    t.HeaderQueryTail = " AND IsLastRod = 1 AND ReservedFlag = 0";
    t.IndvQueryHead = "SELECT * from QualityTests WHERE ReservedCounter = ";
    t.IndvQueryTail = " AND ReservedFlag = 0 Order By RodID";
    return t;
}

SourceType kc() {
    SourceType t;
    t.dbSourceType = "KC";
    t.caption = "KC-Borgwaldt (DT Station, OMI Station)";
    t.machineColumn = "Maker";
    t.fields = {"Weight", "PD", "PDClosed", "FilterVent", "Size", "Ovality"};
    t.probeQuery = "Select * from SampleData";
    t.KeyField = "SampleNumber";
    t.TimeField = "Time";
    t.IndvOrderField = "Rod";
    t.ScanTable = "SampleData";
    // No header tail and no scan condition: the key ends the header query, and every sample in
    // SampleData is offered.
    t.HeaderQueryHead = "SELECT * from SampleData WHERE SampleNumber = ";
    t.IndvQueryHead = "SELECT * from RodData WHERE SampleNumber = ";
    t.IndvQueryTail = " Order By Rod";
    // Individual rows live in their own table, so the source editor can work on it alongside
    // ScanTable.
    t.indvTable = "RodData";
    return t;
}

// SNUS and QTM: the local database the data-file loader fills.
SourceType loadedSamples() {
    // dbSourceType, caption and fields are left empty here for qtm() and snus() to fill.
    SourceType t;
    t.probeQuery = "Select * from SampleData";
    t.machineColumn = "Machine";
    t.KeyField = "SampleID";
    t.KeyTellsSamplesApart = false;
    t.TimeField = "DateTime";
    t.IndvOrderField = "IndvID";
    t.ScanTable = "SampleData";
    t.HeaderQueryHead = "SELECT * from SampleData WHERE SampleID = ";
    t.IndvQueryHead = "SELECT * from SampleIndv WHERE SampleID = ";
    t.IndvQueryTail = " Order By IndvID";
    t.indvTable = "SampleIndv";
    return t;
}

SourceType qtm() {
    SourceType t = loadedSamples();
    t.dbSourceType = "QTM";
    t.caption = "Cerulean (QTM)";
    // Twenty-eight two-letter measurement columns, offered as they stand.
    t.fields = {"GW", "SL", "SY", "RP", "ST", "VN", "PO", "IO", "PC", "IC", "PD", "ID", "IW", "CT",
                "DT", "CL", "DL", "VT", "VE", "VA", "VP", "HP", "DD", "DC", "MP", "DY", "MM", "DP"};
    return t;
}

SourceType snus() {
    SourceType t = loadedSamples();
    t.dbSourceType = "SNUS";
    t.caption = "SNUS Weight Scale/Pouch Counter";
    t.fields = {"Weight", "PackCount"};
    return t;
}

SourceType neo() {
    SourceType t;
    t.dbSourceType = "NEO";
    t.caption = "Cerulean (NEO)";
    t.machineColumn = "MakerName";
    t.fields = neoFields();
    t.probeQuery = "Select * from ResultParamDefinition";
    // Keys are text and do not grow with insertion, so samples stored after a scan cannot be found
    // by a key above the ones it saw.
    t.KeyIsText = true;
    t.KeyGrowsWithInsertion = false;
    t.KeyField = "BatchID";
    t.TimeField = "DateTimeStart";
    // "NA" makes hasIndvOrderField() false, so individual rows are numbered by their position in
    // the result.
    t.IndvOrderField = "NA";
    t.ScanTable = "Batch";
    // The join supplies MakerName, the column named as machineColumn.
    t.HeaderQueryHead = "SELECT Batch.BatchID, Batch.DateTimeStart, Maker.MakerName AS MakerName "
                        "from Batch INNER JOIN Maker ON Batch.MakerID = Maker.MakerID "
                        "WHERE Batch.BatchID = ";
    t.HeaderQueryTail = " AND Batch.IsDeleted = 0 AND Batch.IsComplete <> 0"
                        " AND Batch.CollectionType = 'Normal'";
    t.IndvQueryHead = neoResultQueryHead();
    t.IndvQueryTail = " Order By Result.Created";
    // Not editable, and no indvTable is set.
    t.editable = false;
    return t;
}

} // namespace

std::span<const SourceType> sourceTypes() {
    // Built once. The span points at static storage and stays valid for the whole run. This order
    // is the order the options dialog lists the types.
    static const SourceType types[] = {sodim(), kc(), qtm(), neo(), snus()};
    return types;
}

QStringList sourceTypeCodes() {
    QStringList codes;
    for (const SourceType& type : sourceTypes())
        codes << type.dbSourceType;
    return codes;
}

std::optional<SourceType> sourceTypeNamed(const QString& dbSourceType, int scanSamples) {
    for (const SourceType& type : sourceTypes()) {
        if (type.dbSourceType != dbSourceType)
            continue;
        SourceType named = type;
        // ScanSamples is set on the copy, so the table's entries keep 0.
        named.ScanSamples = scanSamples;
        return named;
    }
    return std::nullopt;
}

std::optional<SourceType> SetSourceTypeStrings(const QString& dbSourceType, int scanSamples,
                                               UserPrompt& prompt) {
    std::optional<SourceType> type = sourceTypeNamed(dbSourceType, scanSamples);
    if (!type)
        prompt.inform(IncorrectSourceTypeMessage);
    return type;
}

} // namespace tqc
