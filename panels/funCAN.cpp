#include "panels/funCAN.h"

void fUTI_SetObj2CANTable() {}
void fCan_UpdateCANTable() {}
void fCan_MSB2LSB(std::uint8_t&, std::uint8_t&) {}
void fCan_ClearListItem() {}
int onCANListChange(int, int, int event, void*, int, int) { return 0; }
int onDeleteCANList(int, int, int event, void*, int, int) { return 0; }
int onOEMListChange(int, int, int event, void*, int, int) { return 0; }
int onChangeOem(int, int, int event, void*, int, int) { return 0; }
int onLACType(int, int, int event, void*, int, int) { return 0; }
