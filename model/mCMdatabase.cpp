#include "model/mCMdatabase.h"

OemPresetTable CMBData;

namespace {

// Nominal resistances (ohms) of switch windows 1..4 of each vehicle's resistor ladder.
// Preset 3 has no fixed ladder and reads as all zero.
constexpr OemPresetTable kOemPresets = {{
    {{2687, 821, 146, 26}},
    {{63, 162, 1632, 343}},
    {{417, 84, 200, 22}},
    {{0, 0, 0, 0}},
    {{678, 2170, 121, 0}},
    {{220, 910, 0, 3900}},
}};

}  // namespace

void CMB_Init() { CMBData = kOemPresets; }
