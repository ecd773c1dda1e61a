// Switch resistance windows: entered resistances become windows of 8-bit readings.
#pragma once

#include <cstdint>

struct SwitchWindow {
    std::uint8_t upper;
    std::uint8_t lower;
};
// Window of readings the controller accepts for a switch of that resistance. A negative
// or not-a-number resistance is taken as 0 ohm.
SwitchWindow fTEZ_Window(double ohms);

// Computes the ON/OFF2 window from the resistance in MAIN_CRUISE_SPEED3, stores it in
// objCMAdd and shows it in MAIN_ONOFF2_UPPER and MAIN_ONOFF2_LOWER.
void fTEZ_SetOnOff2Window();

// Computes the four windows (and with switch type 7 the ON/OFF2 window) from the entered
// resistances, stores and shows them, then refreshes the CAN table.
void fTEZ_SetCount2Obj();
