// Binding between the configuration records and the main panel's controls, the message
// log, and the dimming that follows the product's feature bits.
#pragma once

#include <cstdint>
#include <string_view>

// Record -> controls (also product name, dimming and pedal curve).
void fUTI_SetObj2Table();
// Controls -> record. Fields no control carries keep their values.
void fUTI_SetTable2Obj();
// Hexadecimal text to number; any character that is not a hex digit gives 0. Upper-cases
// the caller's text in place.
std::int32_t fUTI_GetH2L(char* text);
// Adds "HH:MM:SS text" at the top of MAIN_MESSAGE_LOG; a box of more than 120 lines is
// emptied first.
void fUTI_ShowMessage(std::string_view text);
// Dims controls and picks the switch tab page from the record's feature bits.
void fUTI_UpdateDimmed();
// Fills and dims the resistor switch page for the chosen switch type.
void fUTI_UpdateTabDimmed();

// Resistance in ohms that a switch window (upper, lower) stands for.
int fUTI_WindowOhms(int upper, int lower);
