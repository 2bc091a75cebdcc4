#include "source/SourceType.h"

#include "platform/UserPrompt.h"

namespace tqc {

const QStringList& neoMeasureNames() {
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
    QStringList items;
    for (const QString& measure : neoMeasureNames())
        items << QStringLiteral("MIN(vwSelectNumericResults.%1) AS %1").arg(measure);
    items.last().replace(QLatin1String(" AS "), QLatin1String(" As "));
    return QStringLiteral(
               "SELECT Result.Batchid, vwSelectNumericResults.ResultId, Result.Created, ") +
           items.join(QLatin1String(", ")) +
           QStringLiteral(
               " FROM Result INNER JOIN Batch ON Result.Batchid = Batch.BatchId INNER JOIN "
               "vwSelectNumericResults ON Result.ResultId = vwSelectNumericResults.ResultId "
               "GROUP BY vwSelectNumericResults.ResultId, Result.Batchid, Result.Created "
               "HAVING (Result.Batchid = ");
}

SourceType sodim() {
    SourceType t;
    t.KeyField = "ReservedCounter";
    t.TimeField = "DateTime";
    t.IndvOrderField = "RodID";
    t.ScanTable = "QualityTests";
    t.ScanCondition = "ReservedFlag = 0";
    t.ScanGrouping = " GROUP BY ReservedCounter, DateTime, QualityTests.IsLastRod"
                     " Having QualityTests.IsLastRod = 1";
    t.HeaderQueryHead = "SELECT * from QualityTests WHERE ReservedCounter = ";
    t.HeaderQueryTail = " AND IsLastRod = 1 AND ReservedFlag = 0";
    t.IndvQueryHead = "SELECT * from QualityTests WHERE ReservedCounter = ";
    t.IndvQueryTail = " AND ReservedFlag = 0 Order By RodID";
    return t;
}

SourceType kc() {
    SourceType t;
    t.KeyField = "SampleNumber";
    t.TimeField = "Time";
    t.IndvOrderField = "Rod";
    t.ScanTable = "SampleData";
    t.HeaderQueryHead = "SELECT * from SampleData WHERE SampleNumber = ";
    t.IndvQueryHead = "SELECT * from RodData WHERE SampleNumber = ";
    t.IndvQueryTail = " Order By Rod";
    return t;
}

// SNUS and QTM: the local database the data-file loader fills.
SourceType loadedSamples() {
    SourceType t;
    t.KeyField = "SampleID";
    t.KeyTellsSamplesApart = false;
    t.TimeField = "DateTime";
    t.IndvOrderField = "IndvID";
    t.ScanTable = "SampleData";
    t.HeaderQueryHead = "SELECT * from SampleData WHERE SampleID = ";
    t.IndvQueryHead = "SELECT * from SampleIndv WHERE SampleID = ";
    t.IndvQueryTail = " Order By IndvID";
    return t;
}

SourceType neo() {
    SourceType t;
    t.KeyIsText = true;
    t.KeyGrowsWithInsertion = false;
    t.KeyField = "BatchID";
    t.TimeField = "DateTimeStart";
    t.IndvOrderField = "NA";
    t.ScanTable = "Batch";
    t.HeaderQueryHead = "SELECT Batch.BatchID, Batch.DateTimeStart, Maker.MakerName AS MakerName "
                        "from Batch INNER JOIN Maker ON Batch.MakerID = Maker.MakerID "
                        "WHERE Batch.BatchID = ";
    t.HeaderQueryTail = " AND Batch.IsDeleted = 0 AND Batch.IsComplete <> 0"
                        " AND Batch.CollectionType = 'Normal'";
    t.IndvQueryHead = neoResultQueryHead();
    t.IndvQueryTail = " Order By Result.Created";
    return t;
}

} // namespace

std::optional<SourceType> sourceTypeNamed(const QString& dbSourceType, int ScanSamples) {
    std::optional<SourceType> type;
    if (dbSourceType == QLatin1String("SODIM"))
        type = sodim();
    else if (dbSourceType == QLatin1String("KC"))
        type = kc();
    else if (dbSourceType == QLatin1String("SNUS") || dbSourceType == QLatin1String("QTM"))
        type = loadedSamples();
    else if (dbSourceType == QLatin1String("NEO"))
        type = neo();
    if (type) {
        type->dbSourceType = dbSourceType;
        type->ScanSamples = ScanSamples;
    }
    return type;
}

std::optional<SourceType> SetSourceTypeStrings(const QString& dbSourceType, int ScanSamples,
                                               UserPrompt& prompt) {
    std::optional<SourceType> type = sourceTypeNamed(dbSourceType, ScanSamples);
    if (!type)
        prompt.inform(IncorrectSourceTypeMessage);
    return type;
}

} // namespace tqc
