#include "panels/funCAN.h"

#include "app/KestaService.h"
#include "model/mCANdatabase.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

void fCan_ClearListItem()
{
    // Item 0 stands for the configuration's own set and always stays.
    int items = 0;
    GetNumListItems(apData_pmain, MAIN_CAN_LIST, &items);
    if (items > 1) DeleteListItem(apData_pmain, MAIN_CAN_LIST, 1, items - 1);
    CAMData.count = 0;
}

void fUTI_SetObj2CANTable() {}
void fCan_UpdateCANTable() {}
void fCan_MSB2LSB(std::uint8_t&, std::uint8_t&) {}
int onCANListChange(int, int, int event, void*, int, int) { return 0; }
int onDeleteCANList(int, int, int event, void*, int, int) { return 0; }
int onOEMListChange(int, int, int event, void*, int, int) { return 0; }
int onChangeOem(int, int, int event, void*, int, int) { return 0; }
int onLACType(int, int, int event, void*, int, int) { return 0; }
