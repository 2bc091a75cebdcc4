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
    const bool userMachine = settings.mapping.MachineOption != 0;

    rules.Machine = tagField(settings.mapping.MachineOption, defaults.DefaultMachine,
                             !settings.mapping.MachineLock);
    rules.Product = tagField(settings.mapping.ProductOption, defaults.DefaultProduct,
                             settings.mapping.DefaultsOverride);
    rules.UDF1 = tagField(settings.mapping.UDF1Option, defaults.DefaultUDF1,
                          settings.mapping.DefaultsOverride);
    rules.UDF2 = tagField(settings.mapping.UDF2Option, defaults.DefaultUDF2,
                          settings.mapping.DefaultsOverride);
    rules.ProductDescriptionVisible = settings.mapping.ProductOption != 0;

    // The buttons show only while the user chooses the machine; the others follow the override.
    const auto button = [&](bool enabled) {
        return SelectButtonRule{userMachine, userMachine && enabled};
    };
    rules.MachineSelect = button(!settings.mapping.MachineLock);
    rules.ProductSelect =
        button(settings.mapping.DefaultsOverride && settings.mapping.ProductOption != 0);
    rules.UDF1Select =
        button(settings.mapping.DefaultsOverride && settings.mapping.UDF1Option != 0);
    rules.UDF2Select =
        button(settings.mapping.DefaultsOverride && settings.mapping.UDF2Option != 0);
    return rules;
}

} // namespace tqc
