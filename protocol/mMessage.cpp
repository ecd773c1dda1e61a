#include "protocol/mMessage.h"

#include "toolkit/userint.h"

std::uint8_t APP_INMESSAGE[kFrameBufferSize];
std::uint8_t APP_COM_PRINT[kTestRecordSize];
MsgRecord MSGData;
int apData_bCheckPort;
const MsgCallbackEntry APP_CALLBACKS[7] = {};

void MSG_Send_get_SW_version() {}
void MSG_Send_Get_Configuration() {}
void MSG_Send_Configuration() {}
void MSG_Send_Get_CRC() {}
void MSG_Send_DebugCommand(std::uint8_t) {}
void MSG_Handler() {}
void MSG_Check() {}
int onPlus(int, int, int event, void*, int, int) { return 0; }
int onMinus(int, int, int event, void*, int, int) { return 0; }
