// Requests and response dispatch: the senders and the layout rule, framing and unescaping
// of received lines, and the six handlers, with the link on a real pseudo-terminal so that
// what the tool sends can be read back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/KestaService.h"
#include "link/uCRC.h"
#include "link/uRS232Link.h"
#include "model/mConfigure.h"
#include "model/records.h"
#include "panels/funCAN.h"
#include "panels/funCOM.h"
#include "panels/funDiag.h"
#include "panels/funProgram.h"
#include "panels/funUtility.h"
#include "protocol/mMessage.h"
#include "tests/panels/panel_state.h"
#include "tests/support/controller_frames.h"
#include "tests/support/pty_pair.h"
#include "tests/support/wire.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

// Port 6 matches the KESTA_COM6 variable that SetUp points at the pseudo-terminal.
constexpr int kPort = 6;
// Prefix of the log line for the backup taken of each configuration received; checks compare logs
// with the backup paths left out.
constexpr const char* kBackup = "Backup -> ";

// A new image whose pedal point p10 is 0x0A13, so that its answer must be escaped.
Bytes SampleImage(std::size_t size)
{
    Bytes image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i + 0x20);
    // Bytes 1 and 2 hold p10 high byte first; the fill above wraps past 0xFF through the cast.
    image[1] = 0x0A;
    image[2] = 0x13;
    return image;
}

// SetUp opens port 6 on one end of a pseudo-terminal so that pty_ reads back everything sent. It
// also resets the message state, the connection and programming flags, and the records, because
// each test depends on them.
class MessageTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(pty_.ok());
        setenv("KESTA_COM6", pty_.device.c_str(), 1);
        RS232_ClearRxBuf();
        RS232Data.port = kPort;
        RS232_Open();
        ASSERT_EQ(RS232Data.isOpen, 1);
        MSGData = MsgRecord{};
        apData_bCheckPort = 0;
        bComConnected = 0;
        fPRO_SetProgramming(0);
        objPedal = PedalRecord{};
        objSPDLMT = SpdLmtRecord{};
    }
    void TearDown() override
    {
        RS232_Close();
        RS232_ClearRxBuf();
        unsetenv("KESTA_COM6");
        apData_bCheckPort = 0;
        bComConnected = 0;
        fPRO_SetProgramming(0);
        fCOM_ShowConnected(0);
        ClearLog();
    }
    // Puts all bytes in the receive ring before a single MSG_Handler call, so one call must handle
    // every complete line.
    static void Feed(const Bytes& wire)
    {
        for (std::uint8_t b : wire) RS232_PutRxChar(b);
        MSG_Handler();
    }
    static int Programming()
    {
        int v = -1;
        fPRO_GetProgramming(&v);
        return v;
    }

    PtyPair pty_;
};

TEST_F(MessageTest, ShortRequestsFollowTheLayoutRule)
{
    struct Case {
        const char* name;
        std::uint8_t swVersion;
        std::function<void()> send;
        Bytes expected;
    };
    const Case cases[] = {
        {"version request", 0, MSG_Send_get_SW_version, {0x05, 0x04, 0x0A}},
        {"configuration, no version yet", 0, MSG_Send_Get_Configuration, {0x52, 0x00, 0x0A}},
        {"configuration, version 17", 17, MSG_Send_Get_Configuration, {0x52, 0x00, 0x0A}},
        {"configuration, version 18", 18, MSG_Send_Get_Configuration, {0x63, 0x00, 0x0A}},
        {"CRC, no version yet", 0, MSG_Send_Get_CRC, {0x05, 0x02, 0x0A}},
        {"CRC, version 17", 17, MSG_Send_Get_CRC, {0x05, 0x02, 0x0A}},
        {"CRC, version 18", 18, MSG_Send_Get_CRC, {0x05, 0x05, 0x0A}},
        {"debug on", 18, [] { MSG_Send_DebugCommand(1); }, {0x05, 0x01, 0x0A}},
        {"debug off", 18, [] { MSG_Send_DebugCommand(0); }, {0x05, 0x00, 0x0A}},
        {"debug 2 counts as off", 18, [] { MSG_Send_DebugCommand(2); }, {0x05, 0x00, 0x0A}},
    };
    for (const Case& c : cases) {
        MSGData.swVersion = c.swVersion;
        c.send();
        // A request is code, data byte and 0x0A. Version 18 and later uses 0x63 for configuration
        // and 05 05 for CRC, while lower versions use 0x52 and 05 02. Only a debug value of 1
        // means on.
        EXPECT_EQ(pty_.Read(c.expected.size()), c.expected) << c.name;
    }
}

TEST_F(MessageTest, ConfigurationIsSentUnescapedWithTheCrcOfTheImageOnly)
{
    objPedal.p10 = 0x0A13;  // image bytes 1 and 2
    struct Case {
        std::uint8_t swVersion;
        std::uint8_t code;
        int imageSize;
    };
    // Version 18 sends code 0x62 with the new image and version 17 sends 0x51 with the old one;
    // each frame is image size plus 4 bytes.
    for (const Case c : {Case{18, 0x62, kImageNewSize}, Case{17, 0x51, kImageOldSize}}) {
        MSGData.swVersion = c.swVersion;
        MSG_Send_Configuration();
        const std::size_t length = static_cast<std::size_t>(c.imageSize) + 4;
        const Bytes frame = pty_.Read(length);
        ASSERT_EQ(frame.size(), length) << "version " << int{c.swVersion};
        EXPECT_EQ(frame[0], c.code);
        // The image bytes 0x0A and 0x13 appear raw at frame offsets 2 and 3: nothing in this frame
        // is escaped.
        EXPECT_EQ(frame[2], 0x0A);
        EXPECT_EQ(frame[3], 0x13);
        // The CRC covers the image only, not the leading code, and is sent high byte first before
        // the final 0x0A.
        const std::uint16_t crc = Crc(frame.data() + 1, static_cast<std::size_t>(c.imageSize));
        EXPECT_EQ(frame[length - 3], crc >> 8);
        EXPECT_EQ(frame[length - 2], crc & 0xFF);
        EXPECT_EQ(frame[length - 1], 0x0A);
    }
}

TEST_F(MessageTest, FramingOfReceivedLines)
{
    // Code plus 95 filler bytes is 96 data bytes, over the 90 allowed; the ACK behind it must
    // still be handled.
    Bytes tooLong{0x05};
    tooLong.insert(tooLong.end(), 95, 'x');
    tooLong.insert(tooLong.end(), {0x0A, 0x03, 0x00, 0x0A});
    struct Case {
        const char* name;
        Bytes wire;
        Texts log;       // newest first
        int leftInRing;  // bytes still waiting afterwards
    };
    const Case cases[] = {
        {"every complete frame is handled, in order", {0x03, 0x00, 0x0A, 0x05, 0x01, 0x0A}, {"Debug", "ACK"}, 0},
        {"an unknown code is skipped", {0x77, 0x01, 0x0A, 0x05, 0x01, 0x0A}, {"Debug"}, 0},
        {"an empty line is dropped", {0x0A, 0x03, 0x00, 0x0A}, {"ACK"}, 0},
        {"an escape takes the line feed as data", {0x05, 0x13, 0x0A, 0x0A}, {"Debug"}, 0},
        {"over 90 data bytes: that line is dropped", tooLong, {"ACK"}, 0},
        {"a line without its terminator waits", {0x03, 0x00}, {}, 2},
        {"so does one behind a handled frame", {0x05, 0x01, 0x0A, 0x03, 0x00}, {"Debug"}, 2},
        // The escaped line feed has left the ring, so only one line is complete: the start
        // of the next frame must wait for its own terminator, not be taken as a frame.
        {"an escaped line feed is no line", {0x77, 0x13, 0x0A, 0x41, 0x0A, 0x03, 0x00}, {}, 2},
    };
    for (const Case& c : cases) {
        RS232_ClearRxBuf();
        ClearLog();
        Feed(c.wire);
        EXPECT_EQ(LogTexts(), c.log) << c.name;
        EXPECT_EQ(RS232_InpLen(), c.leftInRing) << c.name;
        // Whatever a case leaves behind, the line count must return to 0, matching the lines left
        // in the ring.
        EXPECT_EQ(RS232Data.lineCount, 0) << c.name;
    }

    // The waiting start completes when its terminator comes.
    ClearLog();
    // The 03 00 left waiting by the last case becomes a full ACK once its terminator arrives.
    Feed({0x0A});
    EXPECT_EQ(LogTexts(), Texts{"ACK"});
}

TEST_F(MessageTest, UnescapingRecoversTheBytesOfAFrame)
{
    struct Case {
        const char* name;
        Bytes wire;
        Bytes frame;
    };
    const Case cases[] = {
        {"escaped line feed", {0x03, 0x13, 0x0B, 0x0A}, {0x03, 0x0A}},
        {"escaped escape", {0x03, 0x13, 0x14, 0x0A}, {0x03, 0x13}},
        {"escape before the terminator", {0x03, 0x13, 0x0A, 0x0A}, {0x03, 0x09}},
    };
    // An escape turns the next byte into that byte minus one: 0x0B gives 0x0A and 0x14 gives 0x13.
    // A terminator right after an escape is taken as data, 0x0A giving 0x09, and the next 0x0A
    // ends the frame.
    for (const Case& c : cases) {
        const unsigned long handled = MSG_FrameCounts().handled;
        Feed(c.wire);
        EXPECT_EQ(MSG_FrameCounts().handled, handled + 1) << c.name;
        EXPECT_EQ(Bytes(APP_INMESSAGE, APP_INMESSAGE + c.frame.size()), c.frame) << c.name;
    }
    // A line too long for any frame is not stored past the longest one.
    APP_INMESSAGE[90] = 0xEE;
    Bytes tooLong{0x03};
    tooLong.insert(tooLong.end(), 100, 0x42);
    tooLong.push_back(0x0A);
    Feed(tooLong);
    EXPECT_EQ(APP_INMESSAGE[89], 0x42);
    EXPECT_EQ(APP_INMESSAGE[90], 0xEE);
}

// Each code is held against the length of its known form after unescaping: a shorter frame
// would make its handler read what an earlier one left behind, and only a test record may
// be longer (a later controller may add to its end).
TEST_F(MessageTest, FramesAreHeldAgainstTheirKnownLength)
{
    enum Outcome { kHandled, kRefused, kUnknown };
    struct Case {
        const char* name;
        std::uint8_t code;
        std::size_t length;  // data bytes, code included
        std::uint8_t swVersion;
        Outcome outcome;
    };
    const Case cases[] = {
        {"ACK, code only", 0x03, 1, 18, kRefused},
        {"ACK", 0x03, 2, 18, kHandled},
        {"ACK, one byte more", 0x03, 3, 18, kRefused},
        {"Debug, code only", 0x05, 1, 18, kRefused},
        {"Debug", 0x05, 2, 18, kHandled},
        {"Debug, one byte more", 0x05, 3, 18, kRefused},
        {"CRC, one byte short", 0x07, 2, 18, kRefused},
        {"CRC", 0x07, 3, 18, kHandled},
        {"CRC, one byte more", 0x07, 4, 18, kRefused},
        {"version, seven characters", 0x09, 8, 18, kRefused},
        {"version", 0x09, 9, 18, kHandled},
        {"version, nine characters", 0x09, 10, 18, kRefused},
        {"test record, one byte short", 0x06, 28, 18, kRefused},
        {"test record", 0x06, 29, 18, kHandled},
        {"test record with more behind", 0x06, 90, 18, kHandled},
        {"test record over 90 bytes", 0x06, 91, 18, kRefused},
        {"new configuration", 0x04, 1 + kImageNewSize + 2, 18, kHandled},
        {"new configuration, one byte more", 0x04, 1 + kImageNewSize + 3, 18, kRefused},
        {"old configuration under the new layout", 0x04, 1 + kImageOldSize + 2, 18, kRefused},
        {"old configuration", 0x04, 1 + kImageOldSize + 2, 17, kHandled},
        {"new configuration under the old layout", 0x04, 1 + kImageNewSize + 2, 17, kRefused},
        {"empty line", 0x00, 0, 18, kRefused},
        {"unknown code", 0x08, 2, 18, kUnknown},
    };
    // Known lengths are: ACK and Debug 2, CRC 3, version 9, test record 29 to 90, and
    // configuration 1 plus image plus 2 CRC bytes, with the image size set by the version. An
    // empty line is refused and code 0x08 is counted as unknown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MSGData.swVersion = c.swVersion;
        apData_bCheckPort = 0;
        fPRO_SetProgramming(0);
        // Filler 0x30 needs no escaping, so the data length after unescaping is exactly c.length.
        Bytes frame(c.length, 0x30);
        if (c.length > 0) frame[0] = c.code;
        const MsgFrameCounts before = MSG_FrameCounts();
        Feed(Wire(frame));
        const MsgFrameCounts after = MSG_FrameCounts();
        EXPECT_EQ(after.handled - before.handled, c.outcome == kHandled ? 1u : 0u);
        EXPECT_EQ(after.refused - before.refused, c.outcome == kRefused ? 1u : 0u);
        EXPECT_EQ(after.unknown - before.unknown, c.outcome == kUnknown ? 1u : 0u);
        EXPECT_EQ(RS232_InpLen(), 0);
    }
    // Handled version and configuration frames may send requests; draining keeps those bytes from
    // reaching the next test.
    pty_.Drain();
}

// A streaming controller sends test records all the time; they do not show that a request
// got through, so they leave the wait for its answer running.
TEST_F(MessageTest, OnlyTheAwaitedAnswerEndsTheWait)
{
    Bytes record(kTestRecordSize, 0x00);
    record[0] = 0x06;
    MSG_Send_Get_Configuration();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    // Test records keep arriving every 20 ms, yet the configuration request must still time out
    // within 2.5 s.
    while (std::chrono::steady_clock::now() < until && LogTexts().empty()) {
        Feed(Wire(record));
        ProcessEventsFor(20);
    }
    EXPECT_EQ(LogTexts(), Texts{"No answer from the controller"});

    // The answer it waits for ends it; a test record after that changes nothing.
    ClearLog();
    MSG_Send_Get_CRC();
    // The CRC of the configuration held, so that the answer asks nothing more.
    const ImageLayout layout = MSGData.swVersion >= kFirstNewLayoutVersion ? ImageLayout::New : ImageLayout::Old;
    std::uint8_t image[kImageAreaSize];
    CFG_Encode(CFG_Current(), layout, image);
    const std::uint16_t crc = CRC_Of(image, static_cast<std::uint8_t>(CFG_ImageSize(layout)));
    Feed(Wire({0x07, static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc & 0xFF)}));
    const auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(2200);
    // Records for 2.2 s after the answer must bring no further timeout.
    while (std::chrono::steady_clock::now() < quiet) {
        Feed(Wire(record));
        ProcessEventsFor(20);
    }
    EXPECT_EQ(LogTexts(), Texts{"Verify OK"});
    pty_.Drain();
}

TEST_F(MessageTest, ConfigurationResponses)
{
    const Bytes image = SampleImage(kImageNewSize);
    struct Case {
        const char* name;
        int checkPort, programming;
        bool goodCrc;
        Texts log;
        bool decoded;
        int checkPortAfter, programmingAfter, connectedAfter;
    };
    const Case cases[] = {
        // Every configuration that arrives is backed up before anything else happens.
        {"read", 0, 0, true, {"Get configure OK", kBackup}, true, 0, 0, 0},
        {"connection completes", 1, 0, true, {"Open COM", kBackup}, true, 0, 0, 1},
        {"bad CRC while connecting", 1, 0, false, {"CRC error"}, false, 1, 0, 0},
        {"bad CRC abandons a write", 0, 1, false, {"CRC error"}, false, 0, 0, 0},
    };
    // A good CRC decodes the image (p10 becomes 0x0A13) and logs the backup. While connecting, it
    // completes the connection and clears the check flag. A bad CRC decodes nothing, leaves a
    // connection pending, and drops a write in progress.
    for (const Case& c : cases) {
        objPedal = PedalRecord{};
        MSGData.swVersion = 18;
        apData_bCheckPort = c.checkPort;
        fPRO_SetProgramming(c.programming);
        bComConnected = 0;
        ClearLog();
        Feed(ConfigurationResponse(image, c.goodCrc));
        EXPECT_EQ(LogTextsWithoutBackupPaths(), c.log) << c.name;
        EXPECT_EQ(objPedal.p10 == 0x0A13, c.decoded) << c.name;
        EXPECT_EQ(apData_bCheckPort, c.checkPortAfter) << c.name;
        EXPECT_EQ(Programming(), c.programmingAfter) << c.name;
        EXPECT_EQ(bComConnected, c.connectedAfter) << c.name;
    }
    EXPECT_TRUE(pty_.Drain().empty()) << "none of these sends anything";
}

TEST_F(MessageTest, OldLayoutConfigurationLeavesTheNewFieldsAlone)
{
    MSGData.swVersion = 17;
    // The three ExtRecord words are set so that an old-layout image can be seen leaving the fields
    // it lacks unchanged.
    objEXT = ExtRecord{0x1111, 0x2222, 0x3333};
    Feed(ConfigurationResponse(SampleImage(kImageOldSize)));
    EXPECT_EQ(LogTextsWithoutBackupPaths(), (Texts{"Get configure OK", kBackup}));
    EXPECT_EQ(objPedal.p10, 0x0A13);
    EXPECT_EQ(objEXT.p30, 0x1111);
    EXPECT_EQ(objEXT.extWord4, 0x3333);
}

TEST_F(MessageTest, APendingWriteSendsThePanelOverTheControllersConfiguration)
{
    MSGData.swVersion = 18;
    // What the panel shows: the controller's configuration, then the operator's edit.
    Bytes image = SampleImage(kImageNewSize);
    // The panel is loaded with the same image before the edit, so the only change the operator
    // makes is cruise speed 1.
    Bytes shown = image;
    CFG_SetData(shown.data());
    objSPDLMT.cruiseFeature = 1;
    fUTI_SetObj2Table();
    fUTI_SetObj2CANTable();
    SetCtrlVal(apData_pmain, MAIN_CRUISE_SPEED1, "60");
    fPRO_SetProgramming(1);
    Feed(ConfigurationResponse(image));
    // 90 bytes: code 0x62, the 86-byte new image, two CRC bytes and 0x0A.
    const Bytes sent = pty_.Read(90);
    ASSERT_EQ(sent.size(), 90u);
    EXPECT_EQ(sent[0], 0x62);
    // Speeds are stored as km/h x 227.5: 60 gives 13650. The sample image's bytes 22 and 23
    // (0x3637 = 13879) read as 61, the "from" value below.
    EXPECT_EQ((sent[1 + 22] << 8) | sent[1 + 23], 13650) << "cruise speed 1 from the panel";
    EXPECT_EQ(sent[1 + 9], image[9]) << "spare9, which no control shows, as the controller had it";
    EXPECT_EQ((sent[87] << 8) | sent[88], Crc(sent.data() + 1, kImageNewSize));
    EXPECT_EQ(Programming(), 1) << "until the acknowledgement";
    EXPECT_EQ(LogTextsWithoutBackupPaths(), Texts{kBackup});

    // The acknowledgement names every change: the operator's, and the limit that the
    // controller's limiter (off in this image) turns into no fixed limit.
    Feed(Wire({0x03, 0x00}));
    // Newest first, so the speed-limit line is logged last of the changes; ACK comes before them
    // and the backup from the response before that.
    EXPECT_EQ(LogTextsWithoutBackupPaths(), (Texts{"Changed Speed limit (km/hr): 78 -> NO LIMIT",
                                                   "Changed Cruise 1 (km/hr): 61 -> 60", "ACK", kBackup}));
    EXPECT_EQ(Programming(), 0);
}

TEST_F(MessageTest, VersionResponseSetsTheLayoutAndAsksForTheConfiguration)
{
    struct Case {
        const char* text;
        std::uint8_t version;
        Bytes request;
    };
    const Case cases[] = {
        {"F18SIMa1", 18, {0x63, 0x00, 0x0A}}, {"A17xxxxb", 17, {0x52, 0x00, 0x0A}},
        {"D 9xxxxc", 9, {0x52, 0x00, 0x0A}},  // a leading blank is accepted
        {"DX8xxxxd", 0, {0x52, 0x00, 0x0A}},  // no digits: version 0
        {"H99xxxxe", 99, {0x63, 0x00, 0x0A}},
    };
    // The version is read from characters 1 and 2 of the eight-character text, with a blank or a
    // non-digit ignored. Character 0 is the product code and character 6 the variant. Version 18
    // and later asks for the configuration with 0x63, lower versions with 0x52, and the check flag
    // is set.
    for (const Case& c : cases) {
        apData_bCheckPort = 0;
        Bytes frame{0x09};
        frame.insert(frame.end(), c.text, c.text + 8);
        Feed(Wire(frame));
        EXPECT_EQ(MSGData.swVersion, c.version) << c.text;
        EXPECT_EQ(MSGData.productCode, c.text[0]) << c.text;
        EXPECT_EQ(MSGData.productVariant, c.text[6]) << c.text;  // frame offset 7
        EXPECT_EQ(CtrlText(apData_pmain, MAIN_SW_VERSION), c.text);
        EXPECT_EQ(apData_bCheckPort, 1) << c.text;
        EXPECT_EQ(pty_.Read(3), c.request) << c.text;
    }
}

TEST_F(MessageTest, CrcResponseComparesWithTheRecords)
{
    objPedal.p10 = 0x1234;
    for (std::uint8_t version : {17, 18}) {
        MSGData.swVersion = version;
        std::uint8_t image[kImageAreaSize];
        (version >= 18 ? CFG_GetData : CFG_GetOldData)(image);
        const std::uint16_t crc = Crc(image, version >= 18 ? kImageNewSize : kImageOldSize);
        struct Case {
            std::uint16_t crc;
            const char* text;
        };
        for (const Case c : {Case{crc, "Verify OK"}, Case{static_cast<std::uint16_t>(crc + 1), "Different CRC"}}) {
            ClearLog();
            Feed(Wire({0x07, static_cast<std::uint8_t>(c.crc >> 8), static_cast<std::uint8_t>(c.crc & 0xFF)}));
            EXPECT_EQ(LogTexts(), Texts{c.text}) << "version " << int{version};
        }
    }
}

TEST_F(MessageTest, TestDataIsHeldInHostOrder)
{
    fDAGData_bDebug = 1;  // the Diagnostics panel is open
    SetCtrlVal(apData_pdiag, DIAG_DATA_LED, 0);
    // Multi-byte fields arrive high byte first: 01 02 03 04 becomes 0x01020304 in host order and
    // FF F6 becomes -10. Bytes 0x0A and 0x13 sit at offsets 10 to 12, so Wire must escape them.
    Bytes frame = {0x06, 0x01, 0x02, 0x03, 0x04, 0x55, 0x2C, 0x6F, 0x12, 0x34, 0x0A,
                   0x0B, 0x13, 0x14, 0xFF, 0xF6, 0xA5, 0x5A, 0x77, 0x00, 0x2A};
    // Zero padding brings the frame to 29 bytes, the shortest test record accepted.
    frame.resize(29, 0x00);
    Feed(Wire(frame));
    const auto u16 = [](int offset) {
        std::uint16_t v;
        std::memcpy(&v, APP_COM_PRINT + offset, sizeof v);
        return v;
    };
    std::uint32_t u32;
    std::memcpy(&u32, APP_COM_PRINT + 1, sizeof u32);
    EXPECT_EQ(APP_COM_PRINT[0], 0x06);
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_EQ(APP_COM_PRINT[5], 0x55);
    EXPECT_EQ(u16(6), 0x2C6F);
    EXPECT_EQ(u16(8), 0x1234);
    EXPECT_EQ(u16(10), 0x0A0B);
    EXPECT_EQ(u16(12), 0x1314);
    EXPECT_EQ(static_cast<std::int16_t>(u16(14)), -10);
    // Input bits and the fault code stay as received.
    EXPECT_EQ(APP_COM_PRINT[16], 0xA5);
    EXPECT_EQ(APP_COM_PRINT[17], 0x5A);
    EXPECT_EQ(APP_COM_PRINT[19], 0x00);
    EXPECT_EQ(APP_COM_PRINT[20], 0x2A);
    int led = 0;
    GetCtrlVal(apData_pdiag, DIAG_DATA_LED, led);
    // A record received while the panel is open lights the data lamp.
    EXPECT_EQ(led, 1);
    fDAGData_bDebug = 0;
    SetCtrlVal(apData_pdiag, DIAG_DATA_LED, 0);
}

}  // namespace
