/*
 * Holds the data-tag frame's state. Every method that changes that state emits changed(), so the
 * window can repaint. saveDataTags rewrites only the "Batch Settings" keys whose stored form
 * differs from what the file holds.
 */
#include "source/DataTags.h"

#include "settings/IniFile.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLoader.h"

namespace tqc {

DataTags::DataTags(QObject* parent)
    : QObject(parent) {}

// Only the field rules' texts are replaced here; the rest of the rules keep what applyRules last
// set, and the product description is left unchanged.
void DataTags::load(const Settings& settings) {
    const BatchTagSettings& tags = settings.batchTags;
    m_device = settings.mapping.DeviceCode;
    m_rules.Machine.text = tags.Machine;
    m_rules.Product.text = tags.Product;
    m_rules.UDF1.text = tags.UDF1;
    m_rules.UDF2.text = tags.UDF2;
    m_machineType = tags.MachineType;
    emit changed();
}

void DataTags::applyRules(const BatchTagFieldRules& rules) {
    m_rules = rules;
    emit changed();
}

void DataTags::showMachine(const QString& machine, qint16 machineType) {
    m_rules.Machine.text = machine;
    m_machineType = machineType;
    emit changed();
}

void DataTags::showProduct(const QString& product, const QString& description) {
    m_rules.Product.text = product;
    m_productDescription = description;
    emit changed();
}

void DataTags::showUDF1(const QString& udf1) {
    m_rules.UDF1.text = udf1;
    emit changed();
}

void DataTags::showUDF2(const QString& udf2) {
    m_rules.UDF2.text = udf2;
    emit changed();
}

BatchTagSettings DataTags::stored() const {
    return {m_rules.Machine.text, m_rules.Product.text, m_rules.UDF1.text, m_rules.UDF2.text,
            m_machineType};
}

bool saveDataTags(const QString& iniPath, const DataTags& tags, UserPrompt& prompt) {
    // A fresh Settings holds only the tags, which is enough, because storedText is asked only for
    // "Batch Settings" keys.
    Settings settings;
    settings.batchTags = tags.stored();
    // A tag the file already holds is not written again: a file the program could not use (or
    // one edited by hand) is left as it was unless a tag really changed.
    QList<const SettingKey*> changed;
    // Each key's file value, or its default when the key is missing, is compared with its stored
    // text. For example, if the file holds Product P1 and the field shows P1, that key is left
    // out.
    for (const SettingKey* key : settingKeysOf(QLatin1String(SectionBatchSettings)))
        if (readIniValue(iniPath, key->section, key->key, key->defaultText()) !=
            key->storedText(settings))
            changed << key;
    return saveSettingKeys(iniPath, settings, changed, prompt);
}

} // namespace tqc
