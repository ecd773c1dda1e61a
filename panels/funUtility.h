// Binding between the configuration records and the main panel's controls, the message
// log, and the dimming that follows the product's feature bits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/config.h"

// Makes value the current configuration and shows it on the main panel (also product name,
// dimming and pedal curve). The CAN message list stays as it is.
void fUTI_ShowConfig(const Config& value);
// The configuration the panel stands for: base with every control the panel stores laid
// over it. Fields no control carries keep base's values. A control that still shows what
// the last display put there gives the exact value shown then; with the speed limiter off
// the limit is "no fixed limit". Changes nothing else.
Config fUTI_TakeConfig(const Config& base);
// Shows the current configuration (fUTI_ShowConfig).
void fUTI_SetObj2Table();
// Makes the panel's configuration (fUTI_TakeConfig) the current one, and takes the port
// number from MAIN_COM_PORT.
void fUTI_SetTable2Obj();

// CFG_CompareImages, under the name the change lines have always used.
std::vector<FieldChange> fUTI_CompareImages(const std::uint8_t* before, const std::uint8_t* after, int size);
// Fills out (88 bytes) with the new image of the panel's configuration (fUTI_TakeConfig);
// the current configuration and the serial link settings stay as they are.
void fUTI_GetPanelImage(std::uint8_t* out);
// Hexadecimal text to number; any character that is not a hex digit gives 0. Upper-cases
// the caller's text in place. A null text gives 0.
std::int32_t fUTI_GetH2L(char* text);
// Sends the message log's lines to MAIN_MESSAGE_LOG and the conversation's events to the
// panels. Done once as the program starts, wherever the panels are linked in.
void fUTI_ConnectCore();
// Adds "HH:MM:SS text" to the message log (LOG_Add), shown at the top of MAIN_MESSAGE_LOG; a box of more than 120 lines is
// emptied first. A message longer than 290 characters is cut.
void fUTI_ShowMessage(std::string_view text);
// Dims controls and picks the switch tab page from the record's feature bits.
void fUTI_UpdateDimmed();
// Dims what the record's feature bits, and the connected product when known by its letter, lack.
void fUTI_UpdateFeatureDimmed();
// Fills and dims the resistor switch page for the chosen switch type.
void fUTI_UpdateTabDimmed();

// Marks every control the panel stores whose value differs from the configuration the
// controller holds (MSG_KnownController, as showing it would leave it): the differs mark, the
// controller's value below the tooltip, and the context entry kRevertEntry. No control is
// marked while no configuration has been read from the controller.
void fUTI_RefreshMarks();
// The context entry of a differing control: shows the controller's value in that control as
// a display does, then completes the entry as the operator would, so that the entry limits,
// their log lines and the switches' callbacks follow.
inline constexpr std::string_view kRevertEntry = "Revert to the controller's value";

// Resistance in ohms that a switch window (upper, lower) stands for.
int fUTI_WindowOhms(int upper, int lower);

// ---- shared by the panel modules --------------------------------------------------------
// Panel handle of a page of MAIN_SWITCH_TAB (negative when the page does not exist).
int fUTI_SwitchPageHandle(int page);
// Makes page (kDigitalSwitchPage or kResistorSwitchPage) of MAIN_SWITCH_TAB the active,
// usable page and dims the other.
void fUTI_SelectSwitchPage(int page);

// Reads an entry field as every bound field is read: at most 11 characters, then the
// standard whole-number rules (leading blanks, optional sign, digits up to the first other
// character; no digits gives 0).
long long fUTI_GetCtrlWhole(int panel, int control);
// Reads an entry field with the standard real-number rules (nothing parseable gives 0).
// Not-a-number reads as 0 and an overflow as the largest finite value of its sign.
double fUTI_GetCtrlReal(int panel, int control);
// Writes a whole number into a text control as decimal text.
void fUTI_ShowNumber(int panel, int control, long long value);
