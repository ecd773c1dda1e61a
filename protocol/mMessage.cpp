#include "protocol/mMessage.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/KestaService.h"
#include "link/uCRC.h"
#include "link/uRS232Link.h"
#include "model/mConfigure.h"
#include "panels/funCAN.h"
#include "panels/funCOM.h"
#include "panels/funProgram.h"
#include "panels/funUtility.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

std::uint8_t APP_INMESSAGE[kFrameBufferSize];
std::uint8_t APP_COM_PRINT[kTestRecordSize];
MsgRecord MSGData;
int apData_bCheckPort;

namespace {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kEscape = 0x13;
// What an escape byte with nothing behind it stands for: 0x13 minus 1.
constexpr std::uint8_t kLoneEscapeByte = kEscape - 1;
// Storing the 91st data byte of one frame discards everything else waiting.
constexpr int kMaxFrameBytes = 91;

// Short commands share one code; the body byte selects the command.
constexpr std::uint8_t kShortCommand = 0x05;
constexpr std::uint8_t kBodyVersion = 0x04;
constexpr std::uint8_t kBodyDebugOn = 0x01;
constexpr std::uint8_t kBodyDebugOff = 0x00;
constexpr std::uint8_t kBodyGetConfiguration = 0x00;
constexpr int kShortFrameSize = 3;

// Controllers from this software version on speak the new image layout.
constexpr std::uint8_t kFirstNewLayoutVersion = 18;

struct ImageLayout {
    std::uint8_t getConfigurationCode;
    std::uint8_t configurationCode;
    std::uint8_t getCrcBody;
    std::uint8_t imageSize;
    void (*encode)(std::uint8_t* out);
    void (*decode)(std::uint8_t* in);
};
constexpr ImageLayout kNewLayout{0x63, 0x62, 0x05, kImageNewSize, CFG_GetData, CFG_SetData};
constexpr ImageLayout kOldLayout{0x52, 0x51, 0x02, kImageOldSize, CFG_GetOldData, CFG_SetOldData};

const ImageLayout& CurrentLayout() { return MSGData.swVersion >= kFirstNewLayoutVersion ? kNewLayout : kOldLayout; }

// Test-data record: the multi-byte numbers that are held in host order.
constexpr std::size_t kTestU32Offset = 1;
constexpr std::size_t kTestU16Offsets[] = {6, 8, 10, 12, 14};

// Software-version frame: code, then eight characters.
constexpr std::size_t kVersionProductCode = 1;
constexpr std::size_t kVersionDigits = 2;
constexpr std::size_t kVersionVariant = 7;

std::uint8_t msgBusy;
// Data bytes of the frame in APP_INMESSAGE, as the dispatcher collected them.
int frameLength;

void MSG_ShowText(std::string_view text) { fUTI_ShowMessage(text); }

void MSG_SendFrame(const std::uint8_t* buffer, int length)
{
    std::uint8_t sent = 0;
    RS232_SendBlock(buffer, static_cast<std::uint8_t>(length), &sent);
}

void SendShortCommand(std::uint8_t code, std::uint8_t body)
{
    APP_INMESSAGE[0] = code;
    APP_INMESSAGE[1] = body;
    APP_INMESSAGE[2] = kLineFeed;
    MSG_SendFrame(APP_INMESSAGE, kShortFrameSize);
}

std::uint16_t ReadBigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::uint32_t ReadBigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint16_t ImageCrc(const std::uint8_t* image, std::uint8_t size)
{
    CRC_Init();
    return CRC_Handler(image, size);
}

void MSG_OnAck(std::uint8_t*)
{
    MSG_ShowText("ACK");
    fPRO_SetProgramming(0);
}

void MSG_OnDebug(std::uint8_t*) { MSG_ShowText("Debug"); }

void ShowReceivedConfiguration()
{
    fUTI_SetObj2Table();
    fUTI_SetObj2CANTable();
}

void MSG_OnConfiguration(std::uint8_t* frame)
{
    const ImageLayout& layout = CurrentLayout();
    std::uint8_t* image = frame + 1;
    if (ImageCrc(image, layout.imageSize) != ReadBigEndian16(image + layout.imageSize)) {
        MSG_ShowText("CRC error");
        fPRO_SetProgramming(0);
        return;
    }
    layout.decode(image);

    if (apData_bCheckPort == 1) {
        MSG_ShowText("Open COM");
        bComConnected = 1;
        fCOM_ShowConnected(1);
        ShowReceivedConfiguration();
        apData_bCheckPort = 0;
        return;
    }
    int programming = 0;
    fPRO_GetProgramming(&programming);
    if (programming == 0) {
        MSG_ShowText("Get configure OK");
        ShowReceivedConfiguration();
        return;
    }
    // Read, modify, write: settings that no control shows keep the controller's values.
    fUTI_SetTable2Obj();
    MSG_Send_Configuration();
}

void MSG_OnCrc(std::uint8_t* frame)
{
    const ImageLayout& layout = CurrentLayout();
    std::uint8_t image[kImageAreaSize];
    layout.encode(image);
    MSG_ShowText(ImageCrc(image, layout.imageSize) == ReadBigEndian16(frame + 1) ? "Verify OK" : "Different CRC");
}

void MSG_OnTestData(std::uint8_t* frame)
{
    std::memcpy(APP_COM_PRINT, frame, kTestRecordSize);
    const std::uint32_t u32 = ReadBigEndian32(frame + kTestU32Offset);
    std::memcpy(APP_COM_PRINT + kTestU32Offset, &u32, sizeof u32);
    for (const std::size_t offset : kTestU16Offsets) {
        const std::uint16_t u16 = ReadBigEndian16(frame + offset);
        std::memcpy(APP_COM_PRINT + offset, &u16, sizeof u16);
    }
    SetCtrlVal(apData_pdiag, DIAG_DATA_LED, 1);
}

void MSG_OnSwVersion(std::uint8_t* frame)
{
    const int textLength = frameLength > 1 ? frameLength - 1 : 0;
    SetCtrlVal(apData_pmain, MAIN_SW_VERSION,
               std::string_view(reinterpret_cast<const char*>(frame + 1), static_cast<std::size_t>(textLength)));
    MSGData.productCode = frame[kVersionProductCode];
    const char digits[] = {static_cast<char>(frame[kVersionDigits]), static_cast<char>(frame[kVersionDigits + 1]), '\0'};
    MSGData.swVersion = static_cast<std::uint8_t>(std::strtol(digits, nullptr, 10));
    MSGData.productVariant = frame[kVersionVariant];
    MSG_Send_Get_Configuration();
    apData_bCheckPort = 1;
}

MsgHandlerPtr FindHandler(std::uint8_t code)
{
    for (const MsgCallbackEntry& entry : APP_CALLBACKS) {
        if (entry.handler == nullptr) break;
        if (entry.code == code) return entry.handler;
    }
    return nullptr;
}

// Unescapes the next line of the ring into APP_INMESSAGE; returns the data bytes stored.
int TakeFrame()
{
    int stored = 0;
    std::uint8_t ch = 0;
    while (RS232_RecvChar(&ch) == 0) {
        if (ch == kLineFeed) {
            --RS232Data.lineCount;
            break;
        }
        if (ch == kEscape) {
            std::uint8_t next = 0;
            if (RS232_RecvChar(&next) == 0) {
                // An escaped line feed is data, but it has left the ring all the same.
                if (next == kLineFeed && RS232Data.lineCount > 0) --RS232Data.lineCount;
                ch = static_cast<std::uint8_t>(next - 1);
            } else {
                ch = kLoneEscapeByte;
            }
        }
        APP_INMESSAGE[stored++] = ch;
        if (stored >= kMaxFrameBytes) {
            RS232_ClearRxBuf();
            break;
        }
    }
    return stored;
}

}  // namespace

const MsgCallbackEntry APP_CALLBACKS[7] = {
    {0x03, 3, MSG_OnAck},      {0x04, 90, MSG_OnConfiguration}, {0x05, 3, MSG_OnDebug},   {0x07, 4, MSG_OnCrc},
    {0x06, 10, MSG_OnTestData}, {0x09, 10, MSG_OnSwVersion},     {0x00, 0, nullptr},
};

void MSG_Send_get_SW_version() { SendShortCommand(kShortCommand, kBodyVersion); }

void MSG_Send_Get_Configuration() { SendShortCommand(CurrentLayout().getConfigurationCode, kBodyGetConfiguration); }

void MSG_Send_Get_CRC() { SendShortCommand(kShortCommand, CurrentLayout().getCrcBody); }

void MSG_Send_DebugCommand(std::uint8_t on) { SendShortCommand(kShortCommand, on == 1 ? kBodyDebugOn : kBodyDebugOff); }

void MSG_Send_Configuration()
{
    const ImageLayout& layout = CurrentLayout();
    const int size = layout.imageSize;
    // The controller takes the image unescaped: a 0x0A inside it is sent as is.
    layout.encode(APP_INMESSAGE + 1);
    APP_INMESSAGE[0] = layout.configurationCode;
    const std::uint16_t crc = ImageCrc(APP_INMESSAGE + 1, layout.imageSize);
    APP_INMESSAGE[size + 1] = static_cast<std::uint8_t>(crc >> 8);
    APP_INMESSAGE[size + 2] = static_cast<std::uint8_t>(crc & 0xFF);
    APP_INMESSAGE[size + 3] = kLineFeed;
    MSG_SendFrame(APP_INMESSAGE, size + 4);
}

void MSG_Handler()
{
    // A popup inside a handler runs a nested event loop, whose timer ticks land here.
    if (msgBusy == 1) return;
    msgBusy = 1;
    while (RS232Data.lineCount > 0) {
        frameLength = TakeFrame();
        if (frameLength == 0) {
            RS232_ClearRxBuf();
            break;
        }
        if (const MsgHandlerPtr handler = FindHandler(APP_INMESSAGE[0])) {
            handler(APP_INMESSAGE);
            RS232_ClearRxBuf();
        }
    }
    // Frames that arrived before the port failed have been handled; now end the connection.
    fCOM_PortLost();
    msgBusy = 0;
}

void MSG_Check() {}
int onPlus(int, int, int, void*, int, int) { return 0; }
int onMinus(int, int, int, void*, int, int) { return 0; }
