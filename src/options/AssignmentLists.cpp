#include "options/AssignmentLists.h"

#include "db/Database.h"

namespace tqc {

namespace {

QStringList neoFields() {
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

QList<PickRow> readRows(Database& db, const QString& sql, const QString& codeColumn,
                        const QString& labelColumn) {
    QList<PickRow> rows;
    if (const auto found = db.query(sql))
        for (const QSqlRecord& record : *found)
            rows.append(
                {record.value(codeColumn).toString(), record.value(labelColumn).toString()});
    return rows;
}

} // namespace

std::span<const SourceTypeChoice> sourceTypeChoices() {
    static const SourceTypeChoice choices[] = {
        {"SODIM", "Sodim (Sodiline, Sodimat, Sodimax)", "MachineCode"},
        {"KC", "KC-Borgwaldt (DT Station, OMI Station)", "Maker"},
        {"QTM", "Cerulean (QTM)", "Machine"},
        {"NEO", "Cerulean (NEO)", "MakerName"},
        {"SNUS", "SNUS Weight Scale/Pouch Counter", "Machine"},
    };
    return choices;
}

QStringList sourceFieldsOf(const QString& sourceType) {
    if (sourceType == QLatin1String("SODIM"))
        return {"Weight",     "WeightCor",   "Moisture1",    "PressureDrop",    "PressureDrop_FE",
                "FilterVent", "PaperVent",   "Moisture2",    "Dia_Cir",         "Ovality",
                "Hardness",   "HardnessCor", "HardnessDiff", "HardnessDiffCor", "Length"};
    if (sourceType == QLatin1String("KC"))
        return {"Weight", "PD", "PDClosed", "FilterVent", "Size", "Ovality"};
    if (sourceType == QLatin1String("QTM"))
        return {"GW", "SL", "SY", "RP", "ST", "VN", "PO", "IO", "PC", "IC", "PD", "ID", "IW", "CT",
                "DT", "CL", "DL", "VT", "VE", "VA", "VP", "HP", "DD", "DC", "MP", "DY", "MM", "DP"};
    if (sourceType == QLatin1String("NEO"))
        return neoFields();
    if (sourceType == QLatin1String("SNUS"))
        return {"Weight", "PackCount"};
    return {};
}

QString sourceFieldHeading(const QString& sourceType) {
    return QStringLiteral("Field Name  (") + sourceType + QLatin1Char(')');
}

QList<PickRow> inspectionItemRows(Database& config) {
    QList<PickRow> rows{{QString(), NoAssignmentLabel}};
    rows << readRows(config,
                     QStringLiteral("SELECT kcInspItemLib, strInspItemDesc FROM xlutInspItemLib "
                                    "ORDER BY kcInspItemLib"),
                     QStringLiteral("kcInspItemLib"), QStringLiteral("strInspItemDesc"));
    return rows;
}

QList<PickRow> deviceRows(Database& config) {
    return readRows(
        config, QStringLiteral("SELECT kcDevice, strDeviceDesc FROM xlutDevice ORDER BY kcDevice"),
        QStringLiteral("kcDevice"), QStringLiteral("strDeviceDesc"));
}

int rowOfCode(const QList<PickRow>& rows, const QString& code) {
    for (int row = 0; row < rows.size(); ++row)
        if (rows.at(row).code == code)
            return row;
    return -1;
}

QString GetInspItemDesc(Database& target, const QString& kcInspItemLib) {
    bool isNumber = false;
    const qint32 code = kcInspItemLib.trimmed().toInt(&isNumber);
    if (!isNumber || !target.isOpen())
        return {};
    const auto description = target.queryValue(
        QStringLiteral("SELECT strInspItemDesc FROM xlutInspItemLib WHERE kcInspItemLib = ?"),
        {code});
    return description ? description->toString() : QString();
}

} // namespace tqc
