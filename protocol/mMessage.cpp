#include "protocol/mMessage.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "app/globals.h"
#include "link/lineFormat.h"
#include "link/uCRC.h"
#include "link/uRS232Link.h"
#include "model/mConfigure.h"
#include "panels/funBackup.h"
#include "panels/funCAN.h"
#include "panels/funCOM.h"
#include "panels/funGuard.h"
#include "panels/funProgram.h"
#include "panels/funUtility.h"
#include "protocol/funDiag.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

std::uint8_t APP_INMESSAGE[kFrameBufferSize];
std::uint8_t APP_COM_PRINT[kTestRecordSize];

std::uint16_t MSG_RecordWord(int offset)
{
    std::uint16_t v;
    std::memcpy(&v, &APP_COM_PRINT[offset], sizeof v);
    return v;
}

MsgRecord MSGData;
int apData_bCheckPort;

namespace {

// The longest line taken: the longest answer has 89 data bytes, and a test record may carry
// more than the 29 the tool reads. A longer line is discarded whole.
constexpr int kMaxFrameBytes = 90;
static_assert(kMaxFrameBytes < kFrameBufferSize);

// Response codes.
constexpr std::uint8_t kAnswerAck = 0x03;
constexpr std::uint8_t kAnswerConfiguration = 0x04;
constexpr std::uint8_t kAnswerDebug = 0x05;
constexpr std::uint8_t kAnswerTestData = 0x06;
constexpr std::uint8_t kAnswerCrc = 0x07;
constexpr std::uint8_t kAnswerVersion = 0x09;
// Known forms: code and one byte; code and a 16-bit CRC; code and eight characters.
constexpr std::uint8_t kShortAnswerSize = 2;
constexpr std::uint8_t kCrcAnswerSize = 3;
constexpr std::uint8_t kVersionAnswerSize = 9;
constexpr int kCrcSize = 2;

// Short commands share one code; the body byte selects the command.
constexpr std::uint8_t kShortCommand = 0x05;
constexpr std::uint8_t kBodyVersion = 0x04;
constexpr std::uint8_t kBodyDebugOn = 0x01;
constexpr std::uint8_t kBodyDebugOff = 0x00;
constexpr std::uint8_t kBodyGetConfiguration = 0x00;
constexpr int kShortFrameSize = 3;

// Controllers from this software version on speak the new image layout.
constexpr std::uint8_t kFirstNewLayoutVersion = 18;

struct ImageWire {
    std::uint8_t getConfigurationCode;
    std::uint8_t configurationCode;
    std::uint8_t getCrcBody;
    std::uint8_t imageSize;
    void (*encode)(std::uint8_t* out);
    void (*decode)(std::uint8_t* in);
};
constexpr ImageWire kNewLayout{0x63, 0x62, 0x05, kImageNewSize, CFG_GetData, CFG_SetData};
constexpr ImageWire kOldLayout{0x52, 0x51, 0x02, kImageOldSize, CFG_GetOldData, CFG_SetOldData};

const ImageWire& currentLayout() { return MSGData.swVersion >= kFirstNewLayoutVersion ? kNewLayout : kOldLayout; }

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
MsgFrameCounts frameCounts;
void (*handledObserver)(std::uint8_t code);

// A controller answers at once: its longest answer takes under 0.1 s on the line. A silent
// line (wrong port, cable off, controller without power) would otherwise leave the operator
// with no sign at all, so after this long without an answer the log says so, once. The
// request stays open: an answer that still comes is handled as usual.
constexpr std::chrono::seconds kAnswerWait{2};
// Only the answer the request asks for ends the wait: a streaming controller sends test
// records all the time, and they say nothing about whether the request got through.
constexpr std::string_view kNoAnswerText = "No answer from the controller";
std::optional<std::chrono::steady_clock::time_point> answerDue;
std::uint8_t awaitedAnswer;

void MSG_ShowText(std::string_view text) { fUTI_ShowMessage(text); }

// The image the controller is known to hold: the one last read from it, or last written to
// it and acknowledged. A controller taken back after a replug is compared with it.
std::vector<std::uint8_t> controllerImage;
std::vector<std::uint8_t> imageBeingWritten;

void awaitAnswer(std::uint8_t code)
{
    if (!RS232Data.isOpen) return;
    answerDue = std::chrono::steady_clock::now() + kAnswerWait;
    awaitedAnswer = code;
}

void reportMissingAnswer()
{
    if (!answerDue || std::chrono::steady_clock::now() < *answerDue) return;
    answerDue.reset();
    if (RS232Data.isOpen) MSG_ShowText(kNoAnswerText);
}

void MSG_SendFrame(const std::uint8_t* buffer, int length)
{
    std::uint8_t sent = 0;
    RS232_SendBlock(buffer, static_cast<std::uint8_t>(length), &sent);
}

void sendShortCommand(std::uint8_t code, std::uint8_t body)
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

// A write sent and not yet acknowledged: the image the controller held, as it arrived, and
// the image sent over it, both in the controller's layout.
struct PendingWrite {
    bool sent = false;
    int size = 0;
    std::array<std::uint8_t, kImageAreaSize> before{};
    std::array<std::uint8_t, kImageAreaSize> after{};
};
PendingWrite pendingWrite;

// Names every field the acknowledged write changed on the controller, whoever changed it:
// the operator, or a rule that corrects a value (no fixed limit with the limiter off).
void showWrittenChanges()
{
    const std::vector<FieldChange> changes =
        fUTI_CompareImages(pendingWrite.before.data(), pendingWrite.after.data(), pendingWrite.size);
    if (changes.empty()) MSG_ShowText("No changes written");
    for (const FieldChange& c : changes) MSG_ShowText("Changed " + c.label + ": " + c.before + " -> " + c.after);
}

void MSG_OnAck(std::uint8_t*)
{
    MSG_ShowText("ACK");
    if (pendingWrite.sent) {
        pendingWrite.sent = false;
        showWrittenChanges();
        // The controller now holds what the panel stores to.
        fGRD_MarkClean();
    }
    fPRO_SetProgramming(0);
    if (!imageBeingWritten.empty()) controllerImage = imageBeingWritten;
    imageBeingWritten.clear();
}

void MSG_OnDebug(std::uint8_t*) { MSG_ShowText("Debug"); }

void showReceivedConfiguration(const std::uint8_t* image, std::uint8_t size)
{
    controllerImage.assign(image, image + size);
    fUTI_SetObj2Table();
    fUTI_SetObj2CANTable();
    // The panel now holds the controller's configuration, not a file's.
    fGRD_SetFileName("");
    fGRD_MarkClean();
}

void MSG_OnConfiguration(std::uint8_t* frame)
{
    const ImageWire& layout = currentLayout();
    std::uint8_t* image = frame + 1;
    if (ImageCrc(image, layout.imageSize) != ReadBigEndian16(image + layout.imageSize)) {
        MSG_ShowText("CRC error");
        fPRO_SetProgramming(0);
        return;
    }
    // A controller taken back after a replug leaves the panel and the records alone.
    if (fCOM_Reconnecting()) {
        fCOM_ReconnectConfiguration(
            std::equal(controllerImage.begin(), controllerImage.end(), image, image + layout.imageSize));
        return;
    }
    pendingWrite.sent = false;
    std::array<std::uint8_t, kImageAreaSize> received{};
    std::copy(image, image + layout.imageSize, received.begin());
    layout.decode(image);
    // Kept before the panel shows it or a write overwrites it; a failure is logged and the
    // conversation goes on.
    fBAK_KeepBackup(received.data(), layout.imageSize);

    if (apData_bCheckPort == 1) {
        MSG_ShowText("Open COM");
        bComConnected = 1;
        fCOM_ShowConnected(1);
        showReceivedConfiguration(image, layout.imageSize);
        apData_bCheckPort = 0;
        return;
    }
    int programming = 0;
    fPRO_GetProgramming(&programming);
    if (programming == 0) {
        MSG_ShowText("Get configure OK");
        showReceivedConfiguration(image, layout.imageSize);
        return;
    }
    // Read, modify, write: settings that no control shows keep the controller's values.
    fUTI_SetTable2Obj();
    MSG_Send_Configuration();
    pendingWrite.sent = true;
    pendingWrite.size = layout.imageSize;
    pendingWrite.before = received;
    std::copy(APP_INMESSAGE + 1, APP_INMESSAGE + 1 + layout.imageSize, pendingWrite.after.begin());
}

void MSG_OnCrc(std::uint8_t* frame)
{
    const ImageWire& layout = currentLayout();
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
    // Records still in flight when the panel was closed must not light the lamp of a closed
    // panel, which its next opening would then show.
    if (fDAGData_bDebug == 1) SetCtrlVal(apData_pdiag, DIAG_DATA_LED, 1);
    // Every record, not only the one a tick shows: two can arrive within one tick.
    fDAG_OnRecord();
}

void MSG_OnSwVersion(std::uint8_t* frame)
{
    const int textLength = frameLength > 1 ? frameLength - 1 : 0;
    const std::string_view version(reinterpret_cast<const char*>(frame + 1), static_cast<std::size_t>(textLength));
    // A controller answering after a replug is checked, not adopted.
    if (fCOM_Reconnecting()) {
        fCOM_ReconnectVersion(version);
        return;
    }
    SetCtrlVal(apData_pmain, MAIN_SW_VERSION, version);
    MSGData.productCode = frame[kVersionProductCode];
    const char digits[] = {static_cast<char>(frame[kVersionDigits]), static_cast<char>(frame[kVersionDigits + 1]),
                           '\0'};
    MSGData.swVersion = static_cast<std::uint8_t>(std::strtol(digits, nullptr, 10));
    MSGData.productVariant = frame[kVersionVariant];
    MSG_Send_Get_Configuration();
    apData_bCheckPort = 1;
}

const MsgCallbackEntry* findEntry(std::uint8_t code)
{
    for (const MsgCallbackEntry& entry : APP_CALLBACKS) {
        if (entry.handler == nullptr) break;
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

bool hasKnownForm(const MsgCallbackEntry& entry, int length)
{
    switch (entry.rule) {
    case MsgLengthRule::Exact: return length == entry.length;
    case MsgLengthRule::AtLeast: return length >= entry.length;
    case MsgLengthRule::Configuration: return length == 1 + currentLayout().imageSize + kCrcSize;
    }
    return false;
}

// Takes the next complete line out of the ring and unescapes as much of it as fits into
// APP_INMESSAGE. Returns its data bytes (more than kMaxFrameBytes when it did not fit all),
// or -1 when the ring held no line end after all.
int takeLine()
{
    int length = 0;
    std::uint8_t ch = 0;
    while (RS232_RecvChar(&ch) == 0) {
        if (ch == kLineFeed) {
            --RS232Data.lineCount;
            return length;
        }
        // The ring ends no line right behind an escape byte, so the escaped byte is there.
        if (ch == kEscape && RS232_RecvChar(&ch) == 0) ch = static_cast<std::uint8_t>(ch - 1);
        if (length < kMaxFrameBytes) APP_INMESSAGE[length] = ch;
        ++length;
    }
    RS232Data.lineCount = 0;
    return -1;
}

}  // namespace

// A frame shorter than its known form would make its handler read what an earlier frame
// left in the buffer; a longer one is not what the handler knows, except that a test record
// may grow at its end. The configuration is held against the layout in use.
const MsgCallbackEntry APP_CALLBACKS[7] = {
    {kAnswerAck, kShortAnswerSize, MsgLengthRule::Exact, MSG_OnAck},
    {kAnswerConfiguration, 0, MsgLengthRule::Configuration, MSG_OnConfiguration},
    {kAnswerDebug, kShortAnswerSize, MsgLengthRule::Exact, MSG_OnDebug},
    {kAnswerCrc, kCrcAnswerSize, MsgLengthRule::Exact, MSG_OnCrc},
    {kAnswerTestData, kTestRecordSize, MsgLengthRule::AtLeast, MSG_OnTestData},
    {kAnswerVersion, kVersionAnswerSize, MsgLengthRule::Exact, MSG_OnSwVersion},
    {0x00, 0, MsgLengthRule::Exact, nullptr},
};

MsgFrameCounts MSG_FrameCounts() { return frameCounts; }
void MSG_SetHandledObserver(void (*observer)(std::uint8_t code)) { handledObserver = observer; }

void MSG_Send_get_SW_version()
{
    sendShortCommand(kShortCommand, kBodyVersion);
    awaitAnswer(kAnswerVersion);
}

void MSG_Send_Get_Configuration()
{
    sendShortCommand(currentLayout().getConfigurationCode, kBodyGetConfiguration);
    awaitAnswer(kAnswerConfiguration);
}

void MSG_Send_Get_CRC()
{
    sendShortCommand(kShortCommand, currentLayout().getCrcBody);
    awaitAnswer(kAnswerCrc);
}

// The controller acknowledges switching the stream on, but not switching it off.
void MSG_Send_DebugCommand(std::uint8_t on)
{
    sendShortCommand(kShortCommand, on == 1 ? kBodyDebugOn : kBodyDebugOff);
    if (on == 1) awaitAnswer(kAnswerDebug);
}

void MSG_Send_Configuration()
{
    const ImageWire& layout = currentLayout();
    const int size = layout.imageSize;
    // The controller takes the image unescaped: a 0x0A inside it is sent as is.
    layout.encode(APP_INMESSAGE + 1);
    APP_INMESSAGE[0] = layout.configurationCode;
    const std::uint16_t crc = ImageCrc(APP_INMESSAGE + 1, layout.imageSize);
    APP_INMESSAGE[size + 1] = static_cast<std::uint8_t>(crc >> 8);
    APP_INMESSAGE[size + 2] = static_cast<std::uint8_t>(crc & 0xFF);
    APP_INMESSAGE[size + 3] = kLineFeed;
    imageBeingWritten.assign(APP_INMESSAGE + 1, APP_INMESSAGE + 1 + size);
    MSG_SendFrame(APP_INMESSAGE, size + 4);
    awaitAnswer(kAnswerAck);
}

void MSG_Handler()
{
    // A popup inside a handler runs a nested event loop, whose timer ticks land here.
    if (msgBusy == 1) return;
    msgBusy = 1;
    while (RS232Data.lineCount > 0) {
        frameLength = takeLine();
        if (frameLength < 0) break;
        if (frameLength == 0 || frameLength > kMaxFrameBytes) {
            ++frameCounts.refused;
            continue;
        }
        const MsgCallbackEntry* entry = findEntry(APP_INMESSAGE[0]);
        if (entry == nullptr) {
            ++frameCounts.unknown;
            continue;
        }
        if (!hasKnownForm(*entry, frameLength)) {
            ++frameCounts.refused;
            continue;
        }
        ++frameCounts.handled;
        // Before the handler: it may send the next request of its conversation.
        if (entry->code == awaitedAnswer) answerDue.reset();
        entry->handler(APP_INMESSAGE);
        if (handledObserver) handledObserver(entry->code);
    }
    reportMissingAnswer();
    // Frames that arrived before the port failed have been handled; now end the connection.
    fCOM_PortLost();
    msgBusy = 0;
}

// ---- diagnostics display ------------------------------------------------------------

namespace {

constexpr double kUnitsPerKmh = 227.5;               // controller speed units per km/h
constexpr std::int32_t kPedalTravel = 1024;          // full pedal travel after normalising
constexpr std::int32_t kPedalMaxDisagreement = 160;  // in 1/1024 of travel

// The pedal arithmetic is 32-bit two's complement; operator-typed calibration points can push
// it past the int range, so every step wraps the way the 32-bit machine does instead of
// overflowing into undefined behaviour.
std::int32_t wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
std::int32_t Div32(std::int32_t a, std::int32_t b) { return wrap32(static_cast<std::int64_t>(a) / b); }

std::int32_t FloorDiv(std::int32_t a, std::int32_t b)
{
    std::int64_t q = static_cast<std::int64_t>(a) / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return wrap32(q);
}

// A float result as a whole number, cut toward zero; NaN (0/0) counts as 0 and anything past
// the int range is held at its edge.
int truncToInt(float v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int textAsInt(int panel, int control)
{
    char text[12];
    if (GetCtrlVal(panel, control, text) < 0) return 0;
    return std::atoi(text);
}

void setIntText(int panel, int control, long value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    SetCtrlVal(panel, control, text);
}

struct InputLamp {
    int byteOffset;
    int bit;
    int control;
};
constexpr std::array<InputLamp, 13> kInputLamps = {{
    {16, 7, DIAG_LED_16_7},
    {16, 6, DIAG_LED_16_6},
    {16, 5, DIAG_LED_16_5},
    {16, 4, DIAG_LED_16_4},
    {16, 3, DIAG_LED_16_3},
    {16, 2, DIAG_LED_16_2},
    {16, 1, DIAG_LED_16_1},
    {16, 0, DIAG_LED_16_0},
    {17, 3, DIAG_LED_17_3},
    {17, 3, DIAG_LED_17_3B},
    {17, 2, DIAG_LED_17_2},
    {17, 1, DIAG_LED_17_1},
    {17, 0, DIAG_LED_17_0},
}};

// Pedal position in percent, or nothing when the calibration or the two sensors disagree.
std::optional<std::int32_t> PedalPercent(std::int32_t sensor1, std::int32_t sensor2)
{
    const std::int32_t p10 = textAsInt(apData_pmain, MAIN_PEDAL_P10);
    const std::int32_t p11 = textAsInt(apData_pmain, MAIN_PEDAL_P11);
    if (p11 == p10) return std::nullopt;
    const std::int32_t pos1 =
        Div32(wrap32(static_cast<std::int64_t>(wrap32(std::int64_t{sensor1} - p10)) * kPedalTravel),
              wrap32(std::int64_t{p11} - p10));
    const std::int32_t p20 = textAsInt(apData_pmain, MAIN_PEDAL_P20);
    const std::int32_t p21 = textAsInt(apData_pmain, MAIN_PEDAL_P21);
    std::int32_t pos2 = wrap32(std::int64_t{sensor2} - p20);
    const std::int32_t span2 = wrap32(std::int64_t{p21} - p20);
    if (span2 > 0) pos2 = Div32(wrap32(std::int64_t{pos2} * kPedalTravel), span2);
    if (std::llabs(std::int64_t{pos1} - pos2) >= kPedalMaxDisagreement) return std::nullopt;
    const std::int32_t percent = FloorDiv(wrap32(std::int64_t{pos1} * 100), kPedalTravel);
    return percent < 0 ? 0 : percent;
}

void showPedal(const MsgReading& reading)
{
    if (reading.pedalError) {
        SetCtrlAttribute(apData_pdiag, DIAG_PEDAL, ATTR_TEXT_COLOR, VAL_RED);
        SetCtrlVal(apData_pdiag, DIAG_PEDAL, "PEDAL ERROR");
        return;
    }
    SetCtrlAttribute(apData_pdiag, DIAG_PEDAL, ATTR_TEXT_COLOR, VAL_BLACK);
    setIntText(apData_pdiag, DIAG_PEDAL, reading.pedalPercent);
}

}  // namespace

std::string_view MSG_FaultText(unsigned code)
{
    constexpr std::array<std::string_view, 9> kFaults = {
        "N/A",
        "1: KEY OVER 20 SEC",
        "2: SPEED ACC > 9KM",
        "3: SPEED < 33KM",
        "4: SPEED > 250KM",
        "5: SPEED < 75%",
        "6: SPEED > 150%",
        "7: PEDAL ERROR",
        "8: TACH ERROR",
    };
    return code < kFaults.size() ? kFaults[code] : kFaults[0];
}

MsgReading MSG_Reading()
{
    MsgReading reading;
    const int tuned = textAsInt(apData_pdiag, DIAG_SPEED_FACTOR_TUNED);
    const int opening = textAsInt(apData_pdiag, DIAG_SPEED_FACTOR);
    const std::uint16_t speedWord = MSG_RecordWord(6);
    if (tuned != 0)
        reading.speedKmh =
            truncToInt(static_cast<float>(static_cast<double>(speedWord) * opening / tuned / kUnitsPerKmh));
    const std::optional<std::int32_t> percent = PedalPercent(MSG_RecordWord(10), MSG_RecordWord(12));
    reading.pedalError = !percent;
    reading.pedalPercent = percent.value_or(0);
    return reading;
}

void MSG_Check()
{
    if (fDAGData_bDebug == 0) return;

    const MsgReading reading = MSG_Reading();
    setIntText(apData_pdiag, DIAG_SPEED, reading.speedKmh);

    const std::uint16_t sensor1 = MSG_RecordWord(10);
    const std::uint16_t sensor2 = MSG_RecordWord(12);
    std::int16_t word14;
    std::memcpy(&word14, &APP_COM_PRINT[14], sizeof word14);
    setIntText(apData_pdiag, DIAG_PEDAL1_RAW, sensor1);
    setIntText(apData_pdiag, DIAG_PEDAL2_RAW, sensor2);
    setIntText(apData_pdiag, DIAG_SWORD14, word14);
    setIntText(apData_pdiag, DIAG_WORD8, MSG_RecordWord(8));

    showPedal(reading);

    if (gUserType == 2) {
        setIntText(apData_pdiag, DIAG_PEDAL1_RAW_X, sensor1);
        setIntText(apData_pdiag, DIAG_PEDAL2_RAW_X, sensor2);
    }

    const unsigned fault = (unsigned{APP_COM_PRINT[19]} << 8) | APP_COM_PRINT[20];
    SetCtrlVal(apData_pdiag, DIAG_FAULT_TEXT, MSG_FaultText(fault));

    for (const InputLamp& lamp : kInputLamps)
        SetCtrlVal(apData_pdiag, lamp.control, (APP_COM_PRINT[lamp.byteOffset] >> lamp.bit) & 1);
}

// ---- speed factor steps ---------------------------------------------------------------

namespace {

enum class Step { Plus, Minus };

// One press moves the displayed speed x*B/(A*227.5) by about one step: by B/A when the speed
// comes from CAN signal 1, by 1 km/h when it comes from pulses.
void stepTunedFactor(Step step)
{
    int canSpeed = 0;
    GetCtrlVal(apData_pmain, MAIN_CAN1_ENABLE, canSpeed);
    const double opening = textAsInt(apData_pdiag, DIAG_SPEED_FACTOR);
    const double tuned = textAsInt(apData_pdiag, DIAG_SPEED_FACTOR_TUNED);
    const double x = MSG_RecordWord(6);

    int next;
    if (canSpeed) {
        const double t = static_cast<float>(x * tuned / 4 / kUnitsPerKmh);
        const double quotient = step == Step::Plus ? 4 * t * tuned / (4 * t + tuned) : 4 * t * tuned / (4 * t - tuned);
        next = truncToInt(static_cast<float>(quotient));
    } else {
        const int d =
            truncToInt(static_cast<float>(kUnitsPerKmh * tuned * tuned / (x * opening + kUnitsPerKmh * tuned)));
        const std::int64_t a = static_cast<std::int64_t>(tuned);
        next = wrap32(step == Step::Plus ? a - d : a + d);
    }
    setIntText(apData_pdiag, DIAG_SPEED_FACTOR_TUNED, next);
}

}  // namespace

int onPlus(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) stepTunedFactor(Step::Plus);
    return 0;
}

int onMinus(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) stepTunedFactor(Step::Minus);
    return 0;
}
