#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tqc {

class Database;
class DiagnosticLogs;
struct CurrentDefaults;
struct Settings;

// What loading the current machine's defaults found.
enum class SysDefaultsResult {
    Loaded,           // the machine is known and a default product is set
    SampleCanceled,   // unknown machine, or no default product: the sample cannot be written
    TargetUnreadable, // the target database could not be read: the defaults are unchanged
};

// The current data tags as the settings file keeps them ("Batch Settings").
CurrentDefaults currentDefaultsFromSettings(const Settings& settings);

// The reads of the default machine's and a product's rows.
QString machineDefaultsSql();
QString productDefaultsSql();

// The current machine's defaults and the product look-up. The main window's Product, UDF1 and
// UDF2 fields and the description label follow the signals; the Machine field is the window's.
class BatchDefaults : public QObject {
    Q_OBJECT
public:
    // The references must outlive this object; the options are read at every call.
    BatchDefaults(Database& target, const Settings& settings, CurrentDefaults& defaults,
                  DiagnosticLogs& logs, QObject* parent = nullptr);

    // Reloads DefaultMachine's row: the product, UDF1 and UDF2 whose option is 1 take the
    // machine's defaults; DefaultProductDesc and CurrentProductType follow the product.
    SysDefaultsResult GetSysDefaults();
    // The description of DefaultProduct ("" when it has no row, or the target cannot be read);
    // CurrentProductType follows the product's row.
    QString GetProdDesc();

signals:
    void productShown(const QString& product, const QString& description);
    void udf1Shown(const QString& udf1);
    void udf2Shown(const QString& udf2);

private:
    struct ProductRow {
        QString description;               // "" when the product has no row
        std::optional<qint16> productType; // nothing when the product has no row
    };
    // The product's row; nothing when the target could not be read (logged as GetProdDesc, the
    // product look-up's name in the message log).
    std::optional<ProductRow> lookUpProduct(const QString& product);

    Database& m_target;
    const Settings& m_settings;
    CurrentDefaults& m_defaults;
    DiagnosticLogs& m_logs;
};

} // namespace tqc
