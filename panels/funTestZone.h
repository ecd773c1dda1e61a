// Switch resistance windows: entered resistances become windows of 8-bit readings.
#pragma once

#include <cstdint>

struct SwitchWindow {
    std::uint8_t upper;
    std::uint8_t lower;
};
// Window of readings the controller accepts for a switch of that resistance.
SwitchWindow fTEZ_Window(double ohms);

void fTEZ_SetCount2Obj();
