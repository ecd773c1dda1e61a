// Switch resistance windows: entered resistances become windows of 8-bit readings.
#pragma once

#include <cstdint>

// The resistor switch ladder: each switch resistance R forms a divider with a 680 ohm
// pull-up, which the controller reads as 255 R / (R + 680) on an 8-bit input.
inline constexpr double kLadderPullUpOhms = 680.0;
inline constexpr double kLadderFullScale = 255.0;
// Largest reading a window is centred on, so that 255 - reading is never zero.
inline constexpr double kLadderLargestReading = 254.0;

// Switch type 6 is a ladder of entered resistances; 7 adds a second on/off switch whose
// window cruise speeds 2 and 3 carry.
inline constexpr int kCustomSwitchType = 6;
inline constexpr int kOnOff2SwitchType = 7;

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
