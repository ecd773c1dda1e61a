#include "protocol/mMessage.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "link/lineFormat.h"
#include "link/uCRC.h"
#include "link/uRS232Link.h"
#include "model/mConfigure.h"
#include "model/messageLog.h"
#include "protocol/frames.h"
#include "protocol/session.h"

std::uint8_t APP_INMESSAGE[kFrameBufferSize];
std::uint8_t APP_COM_PRINT[kTestRecordSize];

std::uint16_t MSG_RecordWord(int offset)
{
    std::uint16_t v;
    std::memcpy(&v, &APP_COM_PRINT[offset], sizeof v);
    return v;
}

MsgRecord MSGData;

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

struct ImageWire {
    std::uint8_t getConfigurationCode;
    std::uint8_t configurationCode;
    std::uint8_t getCrcBody;
    std::uint8_t imageSize;
    ImageLayout image;
};
constexpr ImageWire kNewLayout{0x63, 0x62, 0x05, kImageNewSize, ImageLayout::New};
constexpr ImageWire kOldLayout{0x52, 0x51, 0x02, kImageOldSize, ImageLayout::Old};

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
MsgView view;

void tell(OutcomeTone tone, std::string text, std::vector<std::string> details = {})
{
    if (view.outcome) view.outcome({tone, std::move(text), std::move(details)});
}

void MSG_ShowText(std::string_view text) { LOG_Add(text); }

// The image the controller is known to hold: the one last read from it, or last written to
// it and acknowledged. A controller taken back after a replug is compared with it.
std::vector<std::uint8_t> controllerImage;
std::vector<std::uint8_t> imageBeingWritten;
KnownController known;
// Where a write stands: only the configuration its own request asked for is written over.
enum class WriteStage : std::uint8_t { None, Version, Configuration, Sent };
WriteStage writeStage = WriteStage::None;
WriteReview lastReview;
// The configuration a write sent, compared with what the read-back finds.
Config written;

void awaitAnswer(std::uint8_t code)
{
    if (!RS232Data.isOpen) return;
    SES_Await(code, std::chrono::steady_clock::now() + kAnswerWait);
}

void reportMissingAnswer()
{
    if (SES_Overdue(std::chrono::steady_clock::now()) && RS232Data.isOpen) {
        MSG_ShowText(kNoAnswerText);
        tell(OutcomeTone::Bad, std::string(kNoAnswerText));
    }
}

void sendShortCommand(std::uint8_t code, std::uint8_t body) { MSG_SendShortFrame(APP_INMESSAGE, code, body); }

std::uint16_t ReadBigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::uint32_t ReadBigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Names every field the acknowledged write changed on the controller, whoever changed it:
// the operator, or a rule that corrects a value (no fixed limit with the limiter off). They
// are the rows of the write's review.
void showWrittenChanges()
{
    if (lastReview.changes.empty()) MSG_ShowText("No changes written");
    for (const FieldChange& c : lastReview.changes)
        MSG_ShowText("Changed " + c.label + ": " + c.before + " -> " + c.after);
}

// "61 km/h", "61 km/h (13877)" for a value shown alike with another, "NO LIMIT".
std::string withUnit(const std::string& value, const std::string& unit)
{
    if (unit.empty() || value == "NO LIMIT") return value;
    const std::size_t exact = value.find(" (");
    if (exact == std::string::npos) return value + " " + unit;
    return value.substr(0, exact) + " " + unit + value.substr(exact);
}

// "Cruise 3 (km/hr): wrote 100 km/h, the controller holds 90 km/h"
std::vector<std::string> differingFields(const Config& expected, const Config& found, ImageLayout layout)
{
    std::vector<std::string> lines;
    for (const FieldChange& c : CFG_Compare(expected, found, layout))
        lines.push_back(c.label + ": expected " + withUnit(c.before, c.unit) + ", the controller holds " +
                        withUnit(c.after, c.unit));
    return lines;
}

void reportDifferences(std::string_view intro, const std::vector<std::string>& lines)
{
    MSG_ShowText(std::string(intro));
    for (const std::string& line : lines) MSG_ShowText("  " + line);
}

void MSG_OnAck(std::uint8_t*)
{
    MSG_ShowText("ACK");
    const bool wasWrite = writeStage == WriteStage::Sent;
    writeStage = WriteStage::None;
    if (wasWrite) {
        showWrittenChanges();
        // The controller now holds what the panel stores to.
        if (view.written) view.written();
    }
    SES_SetRequest(SessionRequest::None);
    if (!imageBeingWritten.empty()) controllerImage = imageBeingWritten;
    imageBeingWritten.clear();
    // An ACK says the frame arrived whole, not that the controller keeps every byte of it:
    // read it back and compare.
    if (wasWrite && RS232Data.isOpen) {
        SES_SetRequest(SessionRequest::ReadBack);
        MSG_Send_Get_Configuration();
    }
}

void MSG_OnDebug(std::uint8_t*) { MSG_ShowText("Debug"); }

void remember(const Config& value, ImageLayout layout)
{
    known.known = true;
    known.config = value;
    known.layout = layout;
    known.readAt = std::chrono::system_clock::now();
}

void showReceivedConfiguration(const Config& value, const std::uint8_t* image, std::uint8_t size, ImageLayout layout)
{
    controllerImage.assign(image, image + size);
    remember(value, layout);
    if (view.configurationRead) view.configurationRead(value);
}

std::string clockTime(std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

// Fields the controller holds now that differ from what it held when last read: someone or
// something changed it meanwhile, and the panel's older values would undo that change.
std::vector<std::string> driftSince(const Config& now, const Config& target, ImageLayout layout, bool& undoes)
{
    std::vector<std::string> lines;
    undoes = false;
    if (!known.known || known.layout != layout) return lines;
    const std::vector<FieldChange> was = CFG_Compare(known.config, now, layout);
    const std::vector<FieldChange> sets = CFG_Compare(known.config, target, layout);
    const std::string at = clockTime(known.readAt);
    for (const FieldChange& c : was) {
        std::string setsText = c.before;
        for (const FieldChange& s : sets)
            if (s.label == c.label) setsText = s.after;
        undoes = undoes || setsText != c.after;
        std::string line = c.label + " is " + withUnit(c.after, c.unit) + " on the controller now; it was " + c.before +
                           " when read at " + at + "; writing sets " + setsText;
        lines.push_back(std::move(line));
    }
    return lines;
}

WriteReview reviewOf(const Config& now, const Config& target, ImageLayout layout)
{
    WriteReview review;
    review.layout = layout;
    review.changes = CFG_Compare(now, target, layout);
    // A change that the panel's rules make of the controller's own values, with no edit.
    const std::vector<FieldChange> ruled = CFG_Compare(now, CFG_AsShown(now), layout);
    for (const FieldChange& c : review.changes) {
        bool correction = false;
        for (const FieldChange& r : ruled) correction = correction || (r.label == c.label && r.after == c.after);
        review.corrections.push_back(correction);
    }
    review.drift = driftSince(now, target, layout, review.undoesDrift);
    // The panel's values may come from a file made for the other layout.
    review.problems = CFG_CheckProduct(target, MSGData, CFG_Current().source);
    return review;
}

void sendWrite(const Config& target)
{
    // The review waits for the operator; the adapter may have gone meanwhile.
    if (!RS232Data.isOpen) {
        writeStage = WriteStage::None;
        SES_SetRequest(SessionRequest::None);
        MSG_ShowText("The connection was lost during the review: nothing was sent");
        tell(OutcomeTone::Bad, "Connection lost: nothing was written");
        return;
    }
    CFG_Current() = target;
    written = target;
    writeStage = WriteStage::Sent;
    MSG_Send_Configuration();
}

void writeOver(const Config& now, const ImageWire& layout)
{
    // Read, modify, write: settings that no control shows keep the controller's values.
    const Config target = view.takePanel ? view.takePanel(now) : CFG_Current();
    lastReview = reviewOf(now, target, layout.image);
    for (const std::string& d : lastReview.drift) MSG_ShowText("Changed on the controller since it was read: " + d);
    for (const std::string& p : lastReview.problems) MSG_ShowText("Warning: " + p);
    if (view.reviewWrite && !view.reviewWrite(lastReview)) {
        writeStage = WriteStage::None;
        SES_SetRequest(SessionRequest::None);
        MSG_ShowText("Write cancelled: nothing was sent to the controller");
        tell(OutcomeTone::Warning, "Write cancelled: nothing was sent");
        return;
    }
    sendWrite(target);
}

// After the write's ACK: what the controller holds now, against what was sent.
void checkReadBack(const Config& back, const ImageWire& layout)
{
    SES_SetRequest(SessionRequest::None);
    remember(back, layout.image);
    const std::vector<std::string> lines = differingFields(written, back, layout.image);
    if (lines.empty()) {
        const std::size_t changes = lastReview.changes.size();
        const std::string text =
            "Written and verified: " + std::to_string(changes) + (changes == 1 ? " change" : " changes");
        MSG_ShowText(text);
        tell(OutcomeTone::Good, text);
        return;
    }
    reportDifferences("Controller holds different values", lines);
    tell(OutcomeTone::Bad, "Controller holds different values", lines);
}

// After a different CRC: what the controller holds, against the configuration checked.
void checkVerify(const Config& back, const ImageWire& layout)
{
    SES_SetRequest(SessionRequest::None);
    Config expected = CFG_Current();
    const std::vector<std::string> lines = differingFields(expected, back, layout.image);
    reportDifferences("Controller holds different values", lines);
    tell(OutcomeTone::Bad, "Controller holds different values", lines);
}

void MSG_OnConfiguration(std::uint8_t* frame)
{
    const ImageWire& layout = currentLayout();
    std::uint8_t* image = frame + 1;
    if (CRC_Of(image, layout.imageSize) != ReadBigEndian16(image + layout.imageSize)) {
        MSG_ShowText("CRC error");
        if (SES_Request() == SessionRequest::ReadBack || SES_Request() == SessionRequest::Verify)
            tell(OutcomeTone::Bad, "Read-back failed (CRC error): press Verify to check the controller");
        SES_SetRequest(SessionRequest::None);
        return;
    }
    // A controller taken back after a replug leaves the panel and the records alone.
    if (SES_Reconnecting()) {
        const bool same = std::equal(controllerImage.begin(), controllerImage.end(), image, image + layout.imageSize);
        if (view.reconnectConfiguration) view.reconnectConfiguration(same);
        return;
    }
    // A configuration instead of the ACK: the write sent is not known to have arrived.
    if (writeStage == WriteStage::Sent) writeStage = WriteStage::None;
    std::array<std::uint8_t, kImageAreaSize> received{};
    std::copy(image, image + layout.imageSize, received.begin());
    // Fields an old-layout image lacks keep the values of the configuration it is read over.
    Config fromController = CFG_Current();
    CFG_Decode(fromController, layout.image, image);
    fromController.source = {ConfigSource::Kind::Controller, MSGData, {}};

    switch (SES_Request()) {
    case SessionRequest::ReadBack: checkReadBack(fromController, layout); return;
    case SessionRequest::Verify: checkVerify(fromController, layout); return;
    default: break;
    }
    // An answer to an earlier request, arriving while the write still checks the version, is
    // not the write's own read: only that one is written over.
    if (SES_Request() == SessionRequest::Write && writeStage == WriteStage::Version) return;
    // Kept before the panel shows it or a write overwrites it; a failure is logged and the
    // conversation goes on.
    if (view.backup) view.backup(received.data(), layout.imageSize);

    if (SES_State() == SessionState::AskingConfiguration) {
        MSG_ShowText("Open COM");
        SES_On(SessionEvent::Completed);
        if (view.connected) view.connected();
        showReceivedConfiguration(fromController, image, layout.imageSize, layout.image);
        return;
    }
    if (SES_Request() != SessionRequest::Write) {
        SES_SetRequest(SessionRequest::None);
        MSG_ShowText("Get configure OK");
        showReceivedConfiguration(fromController, image, layout.imageSize, layout.image);
        return;
    }
    writeOver(fromController, layout);
}

void MSG_OnCrc(std::uint8_t* frame)
{
    const ImageWire& layout = currentLayout();
    std::uint8_t image[kImageAreaSize];
    CFG_Encode(CFG_Current(), layout.image, image);
    if (CRC_Of(image, layout.imageSize) == ReadBigEndian16(frame + 1)) {
        MSG_ShowText("Verify OK");
        tell(OutcomeTone::Good, "Verify OK");
        return;
    }
    MSG_ShowText("Different CRC");
    // A CRC names no field: read the configuration to name them.
    SES_SetRequest(SessionRequest::Verify);
    MSG_Send_Get_Configuration();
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
    // Every record, not only the one a tick shows: two can arrive within one tick.
    if (view.testRecord) view.testRecord();
}

void MSG_OnSwVersion(std::uint8_t* frame)
{
    const int textLength = frameLength > 1 ? frameLength - 1 : 0;
    const std::string_view version(reinterpret_cast<const char*>(frame + 1), static_cast<std::size_t>(textLength));
    // A controller answering after a replug is checked, not adopted.
    if (SES_Reconnecting()) {
        if (view.reconnectVersion) view.reconnectVersion(version);
        return;
    }
    // A write first checks that the controller is still the one connected.
    if (SES_Request() == SessionRequest::Write && SES_Connected()) {
        if (version == known.version) {
            writeStage = WriteStage::Configuration;
            MSG_Send_Get_Configuration();
            return;
        }
        SES_SetRequest(SessionRequest::None);
        writeStage = WriteStage::None;
        MSG_ShowText("Another controller answers (" + std::string(version) + ", connected to " + known.version +
                     "): nothing was written");
        tell(OutcomeTone::Bad, "Another controller: nothing was written",
             {"Connected to " + known.version + "; now " + std::string(version) + " answers"});
        if (!view.otherController || !view.otherController(version, known.version)) return;
        known.known = false;
    }
    known.version = std::string(version);
    if (view.showVersion) view.showVersion(version);
    MSGData.productCode = frame[kVersionProductCode];
    const char digits[] = {static_cast<char>(frame[kVersionDigits]), static_cast<char>(frame[kVersionDigits + 1]),
                           '\0'};
    MSGData.swVersion = static_cast<std::uint8_t>(std::strtol(digits, nullptr, 10));
    MSGData.productVariant = frame[kVersionVariant];
    MSG_Send_Get_Configuration();
    SES_On(SessionEvent::VersionAnswered);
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

int takeLine() { return MSG_TakeFrame(APP_INMESSAGE, kMaxFrameBytes); }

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
const KnownController& MSG_KnownController() { return known; }
const WriteReview& MSG_LastReview() { return lastReview; }
void MSG_SetView(const MsgView& newView) { view = newView; }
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
    CFG_Encode(CFG_Current(), layout.image, APP_INMESSAGE + 1);
    APP_INMESSAGE[0] = layout.configurationCode;
    const std::uint16_t crc = CRC_Of(APP_INMESSAGE + 1, layout.imageSize);
    APP_INMESSAGE[size + 1] = static_cast<std::uint8_t>(crc >> 8);
    APP_INMESSAGE[size + 2] = static_cast<std::uint8_t>(crc & 0xFF);
    APP_INMESSAGE[size + 3] = kLineFeed;
    imageBeingWritten.assign(APP_INMESSAGE + 1, APP_INMESSAGE + 1 + size);
    MSG_SendFrame(APP_INMESSAGE, size + 4);
    awaitAnswer(kAnswerAck);
}

void MSG_StartRead()
{
    // A write left pending by a controller that never acknowledged would otherwise turn
    // this read into a write of the panel's values.
    SES_SetRequest(SessionRequest::None);
    MSG_Send_Get_Configuration();
}

void MSG_Reset()
{
    known = {};
    lastReview = {};
    written = {};
    writeStage = WriteStage::None;
    controllerImage.clear();
    imageBeingWritten.clear();
}

void MSG_StartWrite()
{
    SES_SetRequest(SessionRequest::Write);
    writeStage = WriteStage::Version;
    MSG_Send_get_SW_version();
}

void MSG_StartVerify() { MSG_Send_Get_CRC(); }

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
        SES_Answered(entry->code);
        entry->handler(APP_INMESSAGE);
        if (handledObserver) handledObserver(entry->code);
    }
    reportMissingAnswer();
    // Frames that arrived before the port failed have been handled; now end the connection.
    if (view.framesHandled) view.framesHandled();
    msgBusy = 0;
}
