/*
 * Loads the current machine's row and a product's row from the target database into the shared
 * CurrentDefaults, and announces the values the window shows through signals. GetSysDefaults reads
 * the machine by DefaultMachine, then looks up the chosen product through lookUpProduct, and
 * writes to the defaults only after both reads succeed. GetProdDesc uses the same look-up for
 * DefaultProduct alone. A failed read is reported to the diagnostic logs and leaves the defaults
 * as they were.
 */
#include "source/BatchDefaults.h"

#include "db/Database.h"
#include "db/ErrorReport.h"
#include "settings/Settings.h"
#include "source/CurrentDefaults.h"

namespace tqc {

// Only the four tags are copied; CurrentProductType, DefaultProductDesc and MachineActivation keep
// their default-constructed values.
CurrentDefaults currentDefaultsFromSettings(const Settings& settings) {
    CurrentDefaults defaults;
    defaults.DefaultMachine = settings.batchTags.Machine;
    defaults.DefaultProduct = settings.batchTags.Product;
    defaults.DefaultUDF1 = settings.batchTags.UDF1;
    defaults.DefaultUDF2 = settings.batchTags.UDF2;
    return defaults;
}

BatchDefaults::BatchDefaults(Database& target, const Settings& settings, CurrentDefaults& defaults,
                             DiagnosticLogs& logs, QObject* parent)
    : QObject(parent)
    , m_target(target)
    , m_settings(settings)
    , m_defaults(defaults)
    , m_logs(logs) {}

QString machineDefaultsSql() {
    return QStringLiteral("Select * from xlutMachine Where kcMachine = ?");
}

QString productDefaultsSql() {
    return QStringLiteral("Select * from xlutProduct Where kcProduct = ?");
}

SysDefaultsResult BatchDefaults::GetSysDefaults() {
    const auto machine = m_target.query(machineDefaultsSql(), {m_defaults.DefaultMachine});
    if (!machine) {
        reportDbError(m_logs, QStringLiteral("frmMain"), QStringLiteral("GetSysDefaults"),
                      m_target.lastError());
        return SysDefaultsResult::TargetUnreadable;
    }
    // An empty result means DefaultMachine has no row, and nothing is changed.
    if (machine->isEmpty())
        return SysDefaultsResult::SampleCanceled;

    // Everything is read before anything changes, so a failed read leaves the defaults whole.
    const QSqlRecord& row = machine->first();
    // With ProductOption 1 the machine row's kcProduct replaces the current product; otherwise the
    // current DefaultProduct is looked up again, so its description and type are refreshed.
    const QString product = m_settings.mapping.ProductOption == 1
                                ? row.value(QStringLiteral("kcProduct")).toString()
                                : m_defaults.DefaultProduct;
    const auto found = lookUpProduct(product);
    // A product without a row still yields a ProductRow with an empty description, so only a
    // database error stops here.
    if (!found)
        return SysDefaultsResult::TargetUnreadable;

    m_defaults.DefaultProduct = product;
    m_defaults.DefaultProductDesc = found->description;
    // A product without a row has no productType, so the previous CurrentProductType stays.
    if (found->productType)
        m_defaults.CurrentProductType = QString::number(*found->productType);
    if (m_settings.mapping.ProductOption == 1)
        emit productShown(m_defaults.DefaultProduct, m_defaults.DefaultProductDesc);
    // A machine without a default UDF gives none: another machine's value must not stay.
    if (m_settings.mapping.UDF1Option == 1) {
        m_defaults.DefaultUDF1 = row.value(QStringLiteral("kcUDF1")).toString();
        emit udf1Shown(m_defaults.DefaultUDF1);
    }
    if (m_settings.mapping.UDF2Option == 1) {
        m_defaults.DefaultUDF2 = row.value(QStringLiteral("kcUDF2")).toString();
        emit udf2Shown(m_defaults.DefaultUDF2);
    }

    // Even a product taken from the source needs a default product behind it.
    return m_defaults.DefaultProduct.isEmpty() ? SysDefaultsResult::SampleCanceled
                                               : SysDefaultsResult::Loaded;
}

QString BatchDefaults::GetProdDesc() {
    const auto found = lookUpProduct(m_defaults.DefaultProduct);
    if (!found)
        return {};
    if (found->productType)
        m_defaults.CurrentProductType = QString::number(*found->productType);
    return found->description;
}

// Three cases: nullopt on a query error, which is always logged as "basMod1"/"GetProdDesc"
// whichever method called; an empty ProductRow when no row matches; a filled one otherwise.
std::optional<BatchDefaults::ProductRow> BatchDefaults::lookUpProduct(const QString& product) {
    const auto rows = m_target.query(productDefaultsSql(), {product});
    if (!rows) {
        reportDbError(m_logs, QStringLiteral("basMod1"), QStringLiteral("GetProdDesc"),
                      m_target.lastError());
        return std::nullopt;
    }
    if (rows->isEmpty())
        return ProductRow{};
    // Only the first matching row is used. A null kcProductType converts to 0.
    const QSqlRecord& row = rows->first();
    return ProductRow{row.value(QStringLiteral("strProductDesc")).toString(),
                      qint16(row.value(QStringLiteral("kcProductType")).toInt())};
}

} // namespace tqc
