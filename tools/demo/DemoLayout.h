#pragma once

#include <array>

namespace tqc::demo {

// What the demo target database, its settings and the demo instrument agree on: one maker of one
// product, measured on a KC station, the device writing as DeviceCode.
inline constexpr char DeviceCode[] = "DEMO-01";
inline constexpr char Machine[] = "MK-01";
inline constexpr char MachineDesc[] = "Demo maker 1";
inline constexpr int MachineType = 1;
inline constexpr char MachineTypeDesc[] = "Cigarette maker";
inline constexpr char Product[] = "KS20-DEMO";
inline constexpr char ProductDesc[] = "Demo king size 20";
inline constexpr int ProductType = 1;
inline constexpr char ProductTypeDesc[] = "Cigarette";
inline constexpr int Profile = 1;
inline constexpr char UDF1[] = "WO-1001";
inline constexpr char UDF2[] = "Shift A";
inline constexpr char SourceType[] = "KC";
inline constexpr char MachineColumn[] = "Machine"; // SampleData column naming the machine
inline constexpr int RodsPerSample = 20;

// One rod measurement of the KC station (a RodData column) with the spread the instrument draws
// its values from. Measurements with a library code are relayed: mapping rows 1, 2, ... in this
// order, resolved to one inspection item of ProductType each.
struct Measure {
    const char* column;
    double nominal;
    double spread; // standard deviation
    int decimals;  // the instrument's resolution
    int library;   // kcInspItemLib, 0 = not relayed
    int inspItem;  // kcInspItem for ProductType
    const char* format;
    const char* desc;
};

inline constexpr std::array<Measure, 6> Measures{{
    {"Weight", 0.700, 0.012, 4, 1, 101, "0.000", "Weight"},
    {"Size", 24.30, 0.06, 3, 2, 102, "0.00", "Circumference"},
    {"PD", 420.0, 9.0, 1, 3, 103, "0", "Pressure drop"},
    {"FilterVent", 28.0, 1.2, 2, 4, 104, "0.0", "Filter ventilation"},
    {"PDClosed", 520.0, 11.0, 1, 0, 0, nullptr, nullptr},
    {"Ovality", 0.25, 0.06, 2, 0, 0, nullptr, nullptr},
}};

} // namespace tqc::demo
