#include "source/TagFieldRules.h"

#include "settings/Settings.h"
#include "source/CurrentDefaults.h"

namespace tqc {

namespace {

// A tag field: the source's placeholder when the option takes the tag from the source,
// otherwise the default (a stale placeholder cleared).
TagFieldRule tagField(qint16 option, QString& defaultValue, bool changeable) {
    if (option == 0)
        return {SuppliedBySource, false};
    if (defaultValue == SuppliedBySource)
        defaultValue.clear();
    return {defaultValue, changeable};
}

} // namespace

BatchTagFieldRules SetSecurity(const Settings& settings, CurrentDefaults& defaults) {
    BatchTagFieldRules rules;
    const bool userMachine = settings.MachineOption != 0;

    rules.Machine =
        tagField(settings.MachineOption, defaults.DefaultMachine, !settings.MachineLock);
    rules.Product =
        tagField(settings.ProductOption, defaults.DefaultProduct, settings.DefaultsOverride);
    rules.UDF1 = tagField(settings.UDF1Option, defaults.DefaultUDF1, settings.DefaultsOverride);
    rules.UDF2 = tagField(settings.UDF2Option, defaults.DefaultUDF2, settings.DefaultsOverride);
    rules.ProductDescriptionVisible = settings.ProductOption != 0;

    // The buttons show only while the user chooses the machine; the others follow the override.
    const auto button = [&](bool enabled) {
        return SelectButtonRule{userMachine, userMachine && enabled};
    };
    rules.MachineSelect = button(!settings.MachineLock);
    rules.ProductSelect = button(settings.DefaultsOverride && settings.ProductOption != 0);
    rules.UDF1Select = button(settings.DefaultsOverride && settings.UDF1Option != 0);
    rules.UDF2Select = button(settings.DefaultsOverride && settings.UDF2Option != 0);
    return rules;
}

} // namespace tqc
