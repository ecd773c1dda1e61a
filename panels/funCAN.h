// The CAN signal table and the list of CAN message sets, and the switch-page callbacks.
#pragma once

#include <cstdint>

// Shows the configuration record's own CAN set (hex without leading zeros).
void fUTI_SetObj2CANTable();
// Shows the set of the selected MAIN_CAN_LIST item (hex as four digits).
void fCan_UpdateCANTable();
// Converts one signal's bit numbers from MSB to LSB numbering, in place.
void fCan_MSB2LSB(std::uint8_t& mb, std::uint8_t& lb);
// Deletes every list item but "unknown" and empties the database.
void fCan_ClearListItem();

int onCANListChange(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onDeleteCANList(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onOEMListChange(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onChangeOem(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onLACType(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
