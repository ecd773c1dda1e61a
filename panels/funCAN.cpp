#include "panels/funCAN.h"

#include <cstdio>
#include <cstring>

#include "panels/panelHandles.h"
#include "model/mCANdatabase.h"
#include "model/records.h"
#include "panels/funCMSetup.h"
#include "panels/funTestZone.h"
#include "panels/funUtility.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

// Item 0 of MAIN_CAN_LIST is the configuration's own CAN set.
constexpr int kOwnSetItem = 0;
constexpr std::string_view kOwnSetName = "unknown";

// Bit numbers of a CAN frame's eight data bytes.
constexpr std::uint8_t kLastBit = 63;
constexpr int kBitsPerByte = 8;

// The configuration's own set shows its identifiers without leading zeros, a database
// entry as four digits.
constexpr const char* kHexBare = "%x";
constexpr const char* kHexFourDigits = "%04x";

void showHex(int control, const char* format, unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    SetCtrlVal(apData_pmain, control, text);
}

void showSignal(const CanSignalControls& c, const char* hexFormat, unsigned idHigh, unsigned idLow, unsigned mb,
                unsigned lb, unsigned res)
{
    showHex(c.idHigh, hexFormat, idHigh);
    showHex(c.idLow, hexFormat, idLow);
    fUTI_ShowNumber(apData_pmain, c.mb, mb);
    fUTI_ShowNumber(apData_pmain, c.lb, lb);
    fUTI_ShowNumber(apData_pmain, c.res, res);
}

void showOwnSignals(const char* hexFormat)
{
    fUTI_ShowNumber(apData_pmain, MAIN_CAN_FLAG0, objCAN.canMode);
    for (int k = 0; k < 4; ++k) {
        const CanSignal& s = objCAN.canSignal[k];
        showSignal(kCanSignalControls[k], hexFormat, s.idHigh, s.idLow, s.mb, s.lb, s.res);
    }
}

void showDatabaseEntry(int item)
{
    CanMsgSet& entry = CAMData.entry[item];
    SetCtrlVal(apData_pmain, MAIN_CAN_MSG_NAME, std::string_view(entry.name, strnlen(entry.name, kCanNameSize)));
    fUTI_ShowNumber(apData_pmain, MAIN_CAN_MSG_INDEX, item);

    // A set arrives in MSB numbering at most once: it is converted when first shown and
    // stays in LSB numbering from then on.
    if (entry.canMode == 0) {
        entry.canMode = 1;
        for (CanMsgSignal& s : entry.signal) fCan_MSB2LSB(s.mb, s.lb);
    }
    fUTI_ShowNumber(apData_pmain, MAIN_CAN_FLAG0, entry.canMode);

    for (int k = 0; k < 4; ++k) SetCtrlVal(apData_pmain, kCanSignalControls[k].enable, entry.signal[k].inUse);
    for (int k = 0; k < 4; ++k) {
        const CanMsgSignal& s = entry.signal[k];
        showSignal(kCanSignalControls[k], kHexFourDigits, s.idHigh, s.id, s.mb, s.lb, s.res);
    }
}

bool isDatabaseItem(int item) { return item >= 1 && item <= CAMData.count && item <= kCanDatabaseMax; }

}  // namespace

void fUTI_SetObj2CANTable()
{
    int items = 0;
    GetNumListItems(apData_pmain, MAIN_CAN_LIST, &items);
    if (items > 0)
        ReplaceListItem(apData_pmain, MAIN_CAN_LIST, kOwnSetItem, kOwnSetName, kOwnSetItem);
    else
        InsertListItem(apData_pmain, MAIN_CAN_LIST, kOwnSetItem, kOwnSetName, kOwnSetItem);
    SetCtrlIndex(apData_pmain, MAIN_CAN_LIST, kOwnSetItem);

    SetCtrlVal(apData_pmain, MAIN_CAN_CHOICE, static_cast<int>(objCAN.canChoice));
    for (int k = 0; k < 4; ++k) SetCtrlVal(apData_pmain, kCanSignalControls[k].enable, (objCAN.canSignalOn >> k) & 1);
    showOwnSignals(kHexBare);
}

void fCan_MSB2LSB(std::uint8_t& mb, std::uint8_t& lb)
{
    lb = static_cast<std::uint8_t>(kLastBit - lb);
    mb = static_cast<std::uint8_t>(kLastBit - mb);
    // A value spanning more than one byte keeps the whole 64-bit order reversed; one inside
    // a byte keeps its bit and only the byte index is mirrored.
    if (static_cast<int>(lb) - static_cast<int>(mb) >= kBitsPerByte) return;
    for (std::uint8_t* v : {&lb, &mb})
        *v = static_cast<std::uint8_t>((*v / kBitsPerByte) * kBitsPerByte + (kBitsPerByte - 1 - *v % kBitsPerByte));
}

void fCan_UpdateCANTable()
{
    int item = -1;
    GetCtrlIndex(apData_pmain, MAIN_CAN_LIST, &item);
    if (item == kOwnSetItem) {
        SetCtrlVal(apData_pmain, MAIN_CAN_MSG_NAME, kOwnSetName);
        fUTI_ShowNumber(apData_pmain, MAIN_CAN_MSG_INDEX, kOwnSetItem);
        showOwnSignals(kHexFourDigits);
    } else if (isDatabaseItem(item)) {
        showDatabaseEntry(item);
    }
    // Any other index (an empty list, or an item with no database entry behind it) leaves
    // the table as it is.
}

void fCan_ClearListItem()
{
    int items = 0;
    GetNumListItems(apData_pmain, MAIN_CAN_LIST, &items);
    if (items > 1) DeleteListItem(apData_pmain, MAIN_CAN_LIST, 1, items - 1);
    CAMData.count = 0;
}

int onCANListChange(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) fCan_UpdateCANTable();
    return 0;
}

int onDeleteCANList(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    ResetTextBox(apData_pmain, MAIN_MESSAGE_LOG, "");

    // The index field tells which set is shown; the configuration's own set, text that is
    // not a number, or an index with no database entry behind it deletes nothing.
    const long long shown = fUTI_GetCtrlWhole(apData_pmain, MAIN_CAN_MSG_INDEX);
    if (shown < 1 || shown > CAMData.count) return 0;
    const int item = static_cast<int>(shown);

    DeleteListItem(apData_pmain, MAIN_CAN_LIST, item, 1);
    for (int i = item; i < CAMData.count; ++i) CAMData.entry[i] = CAMData.entry[i + 1];
    --CAMData.count;

    fCan_UpdateCANTable();
    fUTI_ShowMessage("Delete CAN List");
    return 0;
}

int onOEMListChange(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    fCMS_LimitVal();
    fUTI_UpdateTabDimmed();
    fTEZ_SetCount2Obj();
    return 0;
}

int onChangeOem(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    fCMS_LimitVal();
    fTEZ_SetCount2Obj();
    return 0;
}

int onLACType(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // Only the page changes; switchDigital follows the control at the next store.
    int value = 0;
    GetCtrlVal(panel, control, value);
    fUTI_SelectSwitchPage(value == 1 ? kDigitalSwitchPage : kResistorSwitchPage);
    return 0;
}
