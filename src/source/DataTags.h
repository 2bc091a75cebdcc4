#pragma once

#include "settings/Settings.h"
#include "source/TagFieldRules.h"

#include <QObject>
#include <QString>

namespace tqc {

class UserPrompt;

// The "Batch Settings (Data Tags)" frame as the program holds it: the device, the four tags with
// their field rules (texts, changeable or not, the Select buttons, "Supplied by Source" for a tag
// taken from the source), the product description and MachineType. The main window paints it;
// the settings file's "Batch Settings" are saved from it.
class DataTags : public QObject {
    Q_OBJECT
public:
    explicit DataTags(QObject* parent = nullptr);

    const QString& currentDevice() const { return m_device; }
    const BatchTagFieldRules& rules() const { return m_rules; }
    const QString& productDescription() const { return m_productDescription; }
    qint16 currentMachineType() const { return m_machineType; }

    // The stored tags and the device code, at every reading of the settings file; the field
    // rules follow with applyRules().
    void load(const Settings& settings);
    void applyRules(const BatchTagFieldRules& rules);
    // The machine chosen by the operator, with its type.
    void showMachine(const QString& machine, qint16 machineType);
    // The machine's defaults as GetSysDefaults loads them.
    void showProduct(const QString& product, const QString& description);
    void showUDF1(const QString& udf1);
    void showUDF2(const QString& udf2);

    // What "Batch Settings" keeps: the fields as the operator sees them.
    BatchTagSettings stored() const;

signals:
    void changed();

private:
    QString m_device;
    BatchTagFieldRules m_rules;
    QString m_productDescription;
    qint16 m_machineType = 0;
};

// Writes the tags to "Batch Settings" (Machine, Product, UDF1, UDF2, MachineType, in this order)
// where the file holds another value, each key tried; a failure is told by the settings writer.
// True when every key that needed it was written.
bool saveDataTags(const QString& iniPath, const DataTags& tags, UserPrompt& prompt);

} // namespace tqc
