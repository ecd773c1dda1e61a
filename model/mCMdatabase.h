// The OEM switch presets: nominal resistances of the four switch positions of six
// vehicle resistor ladders.
#pragma once

#include <cstdint>

inline constexpr int kOemPresetCount = 6;

struct OemPreset {
    std::uint16_t ohms[4];  // windows 1..4
};
struct OemPresetTable {
    OemPreset preset[kOemPresetCount];
};
extern OemPresetTable CMBData;

void CMB_Init();
