// The CAN signal table and the list of CAN message sets, and the switch-page callbacks.
#pragma once

#include <cstdint>

#include "model/mCANdatabase.h"
#include "toolkit/controls.h"

// The table's controls for each of the four CAN signals (MAIN_CANn_ID holds the high half of
// the identifier, MAIN_CANn_ID2 the low half).
struct CanSignalControls {
    ControlId enable, idHigh, idLow, mb, lb, res;
};
inline constexpr CanSignalControls kCanSignalControls[kCanSignalCount] = {
    {MAIN_CAN1_ENABLE, MAIN_CAN1_ID, MAIN_CAN1_ID2, MAIN_CAN1_MB, MAIN_CAN1_LB, MAIN_CAN1_RES},
    {MAIN_CAN2_ENABLE, MAIN_CAN2_ID, MAIN_CAN2_ID2, MAIN_CAN2_MB, MAIN_CAN2_LB, MAIN_CAN2_RES},
    {MAIN_CAN3_ENABLE, MAIN_CAN3_ID, MAIN_CAN3_ID2, MAIN_CAN3_MB, MAIN_CAN3_LB, MAIN_CAN3_RES},
    {MAIN_CAN4_ENABLE, MAIN_CAN4_ID, MAIN_CAN4_ID2, MAIN_CAN4_MB, MAIN_CAN4_LB, MAIN_CAN4_RES},
};

// Shows the configuration record's own CAN set (hex without leading zeros).
void fUTI_SetObj2CANTable();
// Shows the set of the selected MAIN_CAN_LIST item (hex as four digits). A database entry
// still in MSB numbering is converted in place the first time it is shown. A selected item
// with no database entry behind it leaves the table as it is.
void fCan_UpdateCANTable();
// Converts one signal's bit numbers from MSB to LSB numbering, in place.
void fCan_MSB2LSB(std::uint8_t& mb, std::uint8_t& lb);
// Deletes every list item but "unknown" and empties the database.
void fCan_ClearListItem();

// Commit callbacks. onDeleteCANList empties the message log and deletes the database entry
// that MAIN_CAN_MSG_INDEX names; an index with no entry (0, not a number, out of range)
// deletes nothing.
int onCANListChange(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onDeleteCANList(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onOEMListChange(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onChangeOem(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onLACType(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
