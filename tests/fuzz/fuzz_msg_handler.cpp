// The response dispatcher on an arbitrary byte stream, through the timer tick that runs it
// in the program. Input: a mode byte, a pace byte, then the bytes as they come off the line.
//   mode bit 0: the controller's software version is 18 (new image layout), else 17 (old);
//   mode bit 1: a connection is being completed; bit 2: a write is pending;
//   mode bit 3: the Diagnostics panel is open.
// The pace byte says how many bytes arrive between two ticks (pace * 5 + 1, so that some
// paces overfill the 1024-byte ring). The port is closed: requests the handlers send go
// nowhere. Checked:
//   - after every tick no complete line is left counted in the ring;
//   - nothing reaches a handler that is not a line of the input in the known form of its
//     code: the log, the version field and the test record are held against the lines of
//     the input, split at unescaped line feeds (the ring may drop lines, never make any);
//   - after the input, two line feeds (one may be taken as escaped data) and a valid test
//     record, that record is handled.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/KestaService.h"
#include "link/lineFormat.h"
#include "link/uRS232Link.h"
#include "model/mConfigure.h"
#include "model/records.h"
#include "panels/funCAN.h"
#include "panels/funCOM.h"
#include "panels/funProgram.h"
#include "panels/funUtility.h"
#include "panels/funDiag.h"
#include "protocol/mMessage.h"
#include "tests/fuzz/fuzz_panels.h"
#include "tests/support/log_lines.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

constexpr std::uint8_t kNewLayoutVersion = 18;
constexpr std::uint8_t kOldLayoutVersion = 17;
constexpr std::size_t kPaceStep = 5;
// Data bytes of each known form, code included.
constexpr std::size_t kShortAnswer = 2;
constexpr std::size_t kCrcAnswer = 3;
constexpr std::size_t kVersionAnswer = 9;
constexpr std::size_t kLongestLine = 90;
// Test-record bytes the tool keeps as received.
constexpr std::size_t kRecordMarker = 5;
constexpr std::size_t kRecordRawFrom = 16;

using Line = std::vector<std::uint8_t>;

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "fuzz_msg_handler: %s\n", what);
    std::abort();
}

void Tick()
{
    onTimer(apData_pmain, MAIN_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
    if (RS232Data.lineCount != 0) Broken("a tick left complete lines counted in the ring");
}

template <typename T>
bool IsZero(const T& record)
{
    static const T zero{};
    return std::memcmp(&record, &zero, sizeof record) == 0;
}

std::string VersionText()
{
    std::string text;
    GetCtrlVal(apData_pmain, MAIN_SW_VERSION, text);
    return text;
}

// The input as the controller meant it: lines ended by line feeds that no escape byte
// precedes, each unescaped.
std::vector<Line> Lines(const std::uint8_t* data, std::size_t size)
{
    std::vector<Line> lines(1);
    bool escaped = false;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        if (escaped)
            lines.back().push_back(static_cast<std::uint8_t>(b - 1));
        else if (b == kLineFeed)
            lines.emplace_back();
        else if (b != kEscape)
            lines.back().push_back(b);
        escaped = !escaped && b == kEscape;
    }
    lines.pop_back();  // unfinished
    return lines;
}

std::size_t CountLines(const std::vector<Line>& lines, std::uint8_t code, std::size_t length)
{
    std::size_t n = 0;
    for (const Line& line : lines) n += !line.empty() && line[0] == code && line.size() == length;
    return n;
}

std::size_t CountLog(const std::vector<std::string>& log, std::initializer_list<std::string_view> texts)
{
    std::size_t n = 0;
    for (const std::string& line : log)
        for (std::string_view text : texts) n += line == text;
    return n;
}

// Whatever the handlers showed came from a line of the input in its known form.
void CheckAgainstInput(const std::vector<Line>& lines, bool layoutFixed, const std::string& versionBefore)
{
    const std::vector<std::string> log = LogTexts();
    if (CountLog(log, {"ACK"}) > CountLines(lines, 0x03, kShortAnswer)) Broken("an ACK the input did not hold");
    if (CountLog(log, {"Debug"}) > CountLines(lines, 0x05, kShortAnswer)) Broken("a Debug the input did not hold");
    if (CountLog(log, {"Verify OK", "Different CRC"}) > CountLines(lines, 0x07, kCrcAnswer))
        Broken("a CRC answer the input did not hold");
    // A version line in the input may change the layout on the way.
    const std::size_t newConfiguration = CountLines(lines, 0x04, 1 + kImageNewSize + 2);
    const std::size_t oldConfiguration = CountLines(lines, 0x04, 1 + kImageOldSize + 2);
    const std::size_t configurations =
        layoutFixed ? (MSGData.swVersion >= kNewLayoutVersion ? newConfiguration : oldConfiguration)
                    : newConfiguration + oldConfiguration;
    if (CountLog(log, {"CRC error", "Get configure OK", "Open COM"}) > configurations)
        Broken("a configuration the input did not hold");

    // The field shows the characters as text, which need not give back the same bytes; the
    // product letter and variant are kept as received.
    if (MSGData.productCode != 0 || MSGData.productVariant != 0 || VersionText() != versionBefore) {
        bool found = false;
        for (const Line& line : lines)
            found |= line.size() == kVersionAnswer && line[0] == 0x09 && line[1] == MSGData.productCode &&
                     line[7] == MSGData.productVariant;
        if (!found) Broken("a version answer the input did not hold");
    }
    if (APP_COM_PRINT[0] != 0) {
        bool found = false;
        for (const Line& line : lines)
            found |= line.size() >= kTestRecordSize && line.size() <= kLongestLine && line[0] == 0x06 &&
                     line[kRecordMarker] == APP_COM_PRINT[kRecordMarker] &&
                     std::memcmp(line.data() + kRecordRawFrom, APP_COM_PRINT + kRecordRawFrom,
                                 kTestRecordSize - kRecordRawFrom) == 0;
        if (!found) Broken("a test record the input did not hold");
    }
}

// After any input, a line end (two: the first may be escaped data) and then a valid record:
// the record is handled on the next tick.
void CheckTheNextGoodFrameIsHandled()
{
    RS232_PutRxChar(kLineFeed);
    RS232_PutRxChar(kLineFeed);
    Tick();
    static std::uint8_t marker;
    ++marker;
    APP_COM_PRINT[kRecordMarker] = static_cast<std::uint8_t>(marker + 1);
    std::vector<std::uint8_t> record(kTestRecordSize);
    record[0] = 0x06;
    record[kRecordMarker] = marker;
    for (std::uint8_t b : escapeFrame(record)) RS232_PutRxChar(b);
    const unsigned long handled = MSG_FrameCounts().handled;
    Tick();
    if (MSG_FrameCounts().handled != handled + 1 || APP_COM_PRINT[kRecordMarker] != marker)
        Broken("a valid test record after the input was not handled");
}

bool RecordsAreZero()
{
    return IsZero(objPedal) && IsZero(objPPM) && IsZero(objCM) && IsZero(objSPDLMT) && IsZero(objCAN) && IsZero(objEXT);
}

// Zero records and a disconnected panel showing them: where every input starts, so that a
// finding replays on its own.
void Baseline()
{
    objPedal = {}, objPPM = {}, objCM = {}, objSPDLMT = {}, objCAN = {}, objEXT = {};
    fUTI_SetObj2Table();
    fUTI_SetObj2CANTable();
    fCOM_ShowConnected(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartFuzzPanels();
    Baseline();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::uint8_t mode = data[0];
    const std::size_t pace = std::size_t{data[1]} * kPaceStep + 1;
    data += 2, size -= 2;

    RS232_ClearRxBuf();
    MSGData = MsgRecord{};
    MSGData.swVersion = (mode & 0x01) ? kNewLayoutVersion : kOldLayoutVersion;
    apData_bCheckPort = (mode >> 1) & 1;
    fPRO_SetProgramming((mode >> 2) & 1);
    fDAGData_bDebug = (mode >> 3) & 1;
    std::memset(APP_COM_PRINT, 0, sizeof APP_COM_PRINT);
    ClearLog();
    const std::string versionBefore = VersionText();

    for (std::size_t at = 0; at < size; at += pace) {
        for (std::size_t i = at; i < size && i < at + pace; ++i) RS232_PutRxChar(data[i]);
        Tick();
    }
    Tick();

    const std::vector<Line> lines = Lines(data, size);
    CheckAgainstInput(lines, CountLines(lines, 0x09, kVersionAnswer) == 0, versionBefore);
    CheckTheNextGoodFrameIsHandled();

    const bool connected = bComConnected != 0;
    bComConnected = 0;
    apData_bCheckPort = 0;
    fPRO_SetProgramming(0);
    fDAGData_bDebug = 0;
    if (connected || !RecordsAreZero()) Baseline();
    SettleFuzzPanels();
    return 0;
}
