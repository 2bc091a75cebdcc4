#include "source/MeasurementMapping.h"

#include "db/Database.h"
#include "db/ErrorReport.h"
#include "settings/Settings.h"
#include "source/CurrentDefaults.h"

namespace tqc {

namespace {

const QString Form = QStringLiteral("frmMain");
const QString Procedure = QStringLiteral("MapInspItem");
// The activation of a machine whose row has none: the zero date-time, a fixed value of its own,
// so that its batches count in their run and a day's batches stay in one run. (Keeping the
// activation of the machine before would file them under another machine's activation.)
const QDateTime NoActivation(QDate(1899, 12, 30), QTime(0, 0));

} // namespace

QString machineMappingSql() {
    return QStringLiteral(
        "Select kcProductType, dtActivation from xlutMachine Where kcMachine = ?");
}

QString mappedItemsSql() {
    return QStringLiteral("SELECT kcInspItem, strInspItemDesc from xlutInspItem Where "
                          "kcInspItemLib = ? AND kcProductType = ?");
}

bool MapInspItem(const QString& strMachine, Database& target, const Settings& settings,
                 ResolvedMapRows& resolved, CurrentDefaults& defaults, DiagnosticLogs& logs) {
    // The rows as the settings say now; items resolved for the previous sample's machine must
    // never carry over.
    for (std::size_t i = 0; i < resolved.size(); ++i) {
        resolved[i].mapping = settings.mapping.MapRows[i];
        resolved[i].InspItem = QVariant();
    }

    const auto machine = target.query(machineMappingSql(), {strMachine});
    if (!machine) {
        reportDbError(logs, Form, Procedure, target.lastError());
        return false;
    }
    // An unknown machine resolves nothing (product type 0); the defaults step cancels it.
    qint16 productType = 0;
    if (!machine->isEmpty()) {
        productType = qint16(machine->first().value(QStringLiteral("kcProductType")).toInt());
        const QDateTime activation =
            dateTimeFromDb(machine->first().value(QStringLiteral("dtActivation")));
        defaults.MachineActivation = activation.isValid() ? activation : NoActivation;
    }

    bool targetRead = true;
    for (ResolvedMapRow& row : resolved) {
        if (!row.isActive())
            continue;
        bool isNumber = false;
        const int library = row.mapping.Item.trimmed().toInt(&isNumber);
        if (!isNumber) {
            reportFault(
                logs, Form, Procedure,
                QStringLiteral("Item \"%1\" is not an item library code").arg(row.mapping.Item));
            continue;
        }
        const auto items = target.query(mappedItemsSql(), {library, int(productType)});
        if (!items) {
            reportDbError(logs, Form, Procedure, target.lastError());
            targetRead = false;
            continue;
        }
        if (items->isEmpty())
            continue;
        row.InspItem = items->first().value(QStringLiteral("kcInspItem")).toInt();
        if (row.mapping.Desc.isEmpty() && row.LibraryDesc.isEmpty())
            row.LibraryDesc = items->first().value(QStringLiteral("strInspItemDesc")).toString();
    }
    return targetRead;
}

} // namespace tqc
