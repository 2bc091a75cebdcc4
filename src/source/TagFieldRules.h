#pragma once

#include <QString>

namespace tqc {

struct CurrentDefaults;
struct Settings;

// What one field of the "Batch Settings (Data Tags)" frame shows. A changeable field has a white
// background, any other the light grey one (RGB 224, 224, 224).
struct TagFieldRule {
    QString text;
    bool changeable = false;
    bool operator==(const TagFieldRule&) const = default;
};

struct SelectButtonRule {
    bool visible = false;
    bool enabled = false;
    bool operator==(const SelectButtonRule&) const = default;
};

// The frame's field rules, which the main window applies to its widgets.
struct BatchTagFieldRules {
    TagFieldRule Machine, Product, UDF1, UDF2;
    bool ProductDescriptionVisible = false;
    SelectButtonRule MachineSelect, ProductSelect, UDF1Select, UDF2Select;
    bool operator==(const BatchTagFieldRules&) const = default;
};

// The text a tag's field shows while the tag is taken from the source.
inline const QString SuppliedBySource = QStringLiteral("Supplied by Source");

// Computes the frame's rules from the options. A default still holding SuppliedBySource (left
// from a time when its tag came from the source) is cleared once its tag comes from the defaults.
BatchTagFieldRules SetSecurity(const Settings& settings, CurrentDefaults& defaults);

} // namespace tqc
