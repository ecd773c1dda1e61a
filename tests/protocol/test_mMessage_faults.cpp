// A bad serial line end to end: the real panels and serial link against kesta-sim playing a
// controller that puts junk between its frames, sends them a byte at a time, corrupts a
// CRC, falls silent, vanishes, buries its answers in junk longer than the receive ring or
// floods the line with random bytes. In every case the program keeps running (its timer
// still dispatches what arrives) and the message log tells the operator what happened.
// Then a controller behind a USB adapter streams test records while the operator reads and
// writes: every answer arrives, and nothing the controller did not send shows anywhere.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/KestaService.h"
#include "link/lineFormat.h"
#include "link/uRS232Link.h"
#include "model/records.h"
#include "panels/funCOM.h"
#include "panels/funDiag.h"
#include "panels/funProgram.h"
#include "protocol/mMessage.h"
#include "tests/panels/panel_state.h"
#include "tests/support/run_until.h"
#include "tests/support/sim_process.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

using Texts = std::vector<std::string>;

constexpr std::uint8_t kTestDataCode = 0x06;
// A test-data record byte the program keeps as received, used to mark a probe record.
constexpr std::size_t kCarriedByte = 5;
// The configuration write request as the simulator logs it (new layout).
constexpr const char* kWriteRequestStart = "62 ";

void Commit(CtrlCallbackPtr callback) { callback(apData_pmain, 0, EVENT_COMMIT, nullptr, 0, 0); }

// The status texts of the log, oldest first.
constexpr const char* kBackup = "Backup -> ";
constexpr const char* kCruiseChange = "Changed Cruise 1 (km/hr): 50 -> 60";
constexpr const char* kVerified = "Written and verified: 1 change";

Texts Log()
{
    Texts texts = LogTextsWithoutBackupPaths();
    std::reverse(texts.begin(), texts.end());
    return texts;
}

// Runs the event loop until the log holds at least count lines (bounded).
bool LogReaches(std::size_t count)
{
    return RunUntil([count] { return LogTexts().size() >= count; });
}

bool LastLogIs(const std::string& text)
{
    return RunUntil([&] { return !LogTexts().empty() && LogTexts().front() == text; });
}

std::uint32_t RecordNumber()
{
    std::uint32_t n;
    std::memcpy(&n, &APP_COM_PRINT[1], sizeof n);
    return n;
}

// Puts a marked test-data record straight into the receive ring and waits until the
// timer has dispatched it: the event loop still ticks and the dispatcher is not stuck.
bool TimerStillDispatches()
{
    static std::uint8_t marker = 0x40;
    ++marker;
    APP_COM_PRINT[kCarriedByte] = 0;
    RS232_ClearRxBuf();
    std::vector<std::uint8_t> record(kTestRecordSize, 0);
    record[0] = kTestDataCode;
    record[kCarriedByte] = marker;
    for (const std::uint8_t b : record) RS232_PutRxChar(b);
    RS232_PutRxChar(kLineFeed);
    return RunUntil([] { return APP_COM_PRINT[kCarriedByte] == marker; });
}

int WriteRequests(const SimProcess& sim)
{
    const Texts requests = sim.Requests();
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [](const std::string& r) { return r.starts_with(kWriteRequestStart); }));
}

int Programming()
{
    int v = -1;
    fPRO_GetProgramming(&v);
    return v;
}

void ConnectTo(const SimProcess& sim)
{
    setenv("KESTA_COM1", sim.link.c_str(), 1);
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, 1);
    CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
    ASSERT_EQ(RS232Data.isOpen, 1);
}

// Connects, writes a changed cruise speed and verifies it: every conversation once.
void ConnectWriteVerify(SimProcess& sim)
{
    ConnectTo(sim);
    ASSERT_TRUE(LastLogIs("Open COM"));
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_CRUISE_SPEED1), "50");
    SetCtrlVal(apData_pmain, MAIN_CRUISE_SPEED1, "60");
    Commit(onWriteProgram);
    // The acknowledgement, the change it made, and the read-back that finds it.
    ASSERT_TRUE(LastLogIs(kVerified));
    EXPECT_EQ(LogTexts().at(1), kCruiseChange);
    EXPECT_EQ(LogTexts().at(2), "ACK");
    Commit(onCheckProgram);
    ASSERT_TRUE(LastLogIs("Verify OK"));
    EXPECT_EQ(WriteRequests(sim), 1);
}

void CorruptWhileConnecting(SimProcess& sim)
{
    SetCtrlVal(apData_pmain, MAIN_CRUISE_SPEED1, "70");
    const CmRecord before = objCM;
    ConnectTo(sim);
    ASSERT_TRUE(LastLogIs("CRC error"));
    EXPECT_EQ(bComConnected, 0);
    EXPECT_EQ(std::memcmp(&objCM, &before, sizeof before), 0) << "nothing of a bad configuration is taken";
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_CRUISE_SPEED1), "70");
    // The next configuration that passes its CRC completes the connection.
    Commit(onReadProgram);
    ASSERT_TRUE(LastLogIs("Open COM"));
    EXPECT_EQ(bComConnected, 1);
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_CRUISE_SPEED1), "50");
}

void CorruptDuringWrite(SimProcess& sim)
{
    ConnectTo(sim);
    ASSERT_TRUE(LastLogIs("Open COM"));
    SetCtrlVal(apData_pmain, MAIN_CRUISE_SPEED1, "60");
    sim.Signal(SIGUSR2);  // the configuration the write reads first comes with a wrong CRC
    Commit(onWriteProgram);
    ASSERT_TRUE(LastLogIs("CRC error"));
    EXPECT_EQ(Programming(), 0) << "the write is abandoned";
    EXPECT_EQ(WriteRequests(sim), 0) << "nothing was sent";
    // The controller still holds what the records hold; a second write goes through.
    Commit(onCheckProgram);
    ASSERT_TRUE(LastLogIs("Verify OK"));
    Commit(onWriteProgram);
    ASSERT_TRUE(LastLogIs(kVerified));
    EXPECT_EQ(WriteRequests(sim), 1);
}

void SilentFromTheStart(SimProcess& sim)
{
    ConnectTo(sim);
    ASSERT_TRUE(LastLogIs("No answer from the controller"));
    EXPECT_EQ(bComConnected, 0);
    EXPECT_EQ(sim.Requests(), Texts{"05 04 0A"});
    // The port can still be closed from the panel.
    CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
    EXPECT_EQ(RS232Data.isOpen, 0);
}

void SilentMidSession(SimProcess& sim)
{
    ConnectTo(sim);
    ASSERT_TRUE(LastLogIs("Open COM"));
    sim.Signal(SIGSTOP);
    Commit(onReadProgram);
    const bool reported = LastLogIs("No answer from the controller");
    sim.Signal(SIGCONT);
    ASSERT_TRUE(reported);
    // The request stayed open: the late answer is still taken.
    ASSERT_TRUE(LastLogIs("Get configure OK"));
}

// Opens the Diagnostics panel and starts the test-record stream.
void StartDiagnostics()
{
    CommitCtrl(apData_pmain, MAIN_ONLINE_4);
    int panel = 0, start = 0;
    ASSERT_EQ(FindCtrlByName("DIAG_BTN_START", &panel, &start), 0);
    CommitCtrl(panel, start);
}

void VanishesMidStream(SimProcess& sim)
{
    ConnectTo(sim);
    ASSERT_TRUE(LastLogIs("Open COM"));
    StartDiagnostics();
    std::set<std::uint32_t> records;
    ASSERT_TRUE(RunUntil([&] {
        records.insert(RecordNumber());
        return records.size() >= 3;
    })) << "no record stream";
    sim.Kill();
    ASSERT_TRUE(LastLogIs("Waiting up to 5 minutes for COM1 (" + sim.link + ") to come back"));
    EXPECT_EQ(RS232Data.isOpen, 0);
    EXPECT_EQ(bComConnected, 0);
}

// Lines that reached no handler: discarded by the ring, refused or of an unknown code.
unsigned long Dropped()
{
    const MsgFrameCounts counts = MSG_FrameCounts();
    return RS232_DiscardedLines() + counts.refused + counts.unknown;
}

// Junk longer than the receive ring behind every answer: the ring must not go deaf.
void BuriedInJunk(SimProcess& sim)
{
    const unsigned long dropped = Dropped();
    ConnectWriteVerify(sim);
    EXPECT_GT(Dropped(), dropped) << "the junk was seen";
}

// The volume of 60 s of random bytes at 19200 baud, delivered as fast as the program takes
// it, then a quiet controller: the first Read works.
void FloodThenRead(SimProcess& sim)
{
    const unsigned long dropped = Dropped();
    ConnectTo(sim);
    ASSERT_TRUE(LastLogIs("Open COM"));
    const std::string version = CtrlText(apData_pmain, MAIN_SW_VERSION);
    std::string said;
    ASSERT_TRUE(RunUntil([&] {
        said += sim.process.readAllStandardError().toStdString();
        return said.find("flood of") != std::string::npos;
    })) << said;
    // Faster than the line could carry it, most of the flood finds the ring full of lines.
    // The program may still be working through it: the controller is quiet once nothing
    // more is dropped for a while.
    unsigned long last = Dropped();
    int stillTicks = 0;
    ASSERT_TRUE(RunUntil([&] {
        const unsigned long now = Dropped();
        stillTicks = now == last ? stillTicks + 1 : 0;
        last = now;
        return stillTicks >= 30;
    }));
    EXPECT_GT(Dropped(), dropped + 100) << "the flood reached the program";
    Commit(onReadProgram);
    ASSERT_TRUE(LastLogIs("Get configure OK"));
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_SW_VERSION), version);
}

class SerialFaultTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ResetConnection();
    }
    void TearDown() override
    {
        Hangup();
        ResetConnection();
        unsetenv("KESTA_COM1");
        std::memset(APP_COM_PRINT, 0, sizeof APP_COM_PRINT);
        SetCtrlVal(apData_pdiag, DIAG_DATA_LED, 0);
    }
    // Closes the Diagnostics panel and the port, whichever is open.
    static void Hangup()
    {
        if (fDAGData_bDebug) onCloseDiag(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
        if (RS232Data.isOpen) fCOM_Disconnect();
    }
};

TEST_F(SerialFaultTest, EveryFaultIsReportedAndTheProgramKeepsRunning)
{
    const struct {
        const char* fault;
        QStringList simOptions;
        std::function<void(SimProcess&)> run;
        Texts log;  // oldest first
    } cases[] = {
        // Every configuration with a good CRC is backed up as it arrives, a write's too.
        {"garbage between frames",
         {"--fault", "garbage"},
         ConnectWriteVerify,
         {kBackup, "Open COM", kBackup, "ACK", kCruiseChange, kVerified, "Verify OK"}},
        {"frames a byte at a time",
         {"--fault", "split"},
         ConnectWriteVerify,
         {kBackup, "Open COM", kBackup, "ACK", kCruiseChange, kVerified, "Verify OK"}},
        {"corrupt CRC while connecting",
         {"--fault", "corrupt-crc-once"},
         CorruptWhileConnecting,
         {"CRC error", kBackup, "Open COM"}},
        {"corrupt CRC during a write",
         {},
         CorruptDuringWrite,
         {kBackup, "Open COM", "CRC error", "Verify OK", kBackup, "ACK", kCruiseChange, kVerified}},
        {"no answer at all", {"--fault", "silent"}, SilentFromTheStart, {"No answer from the controller"}},
        {"no answer in mid-session",
         {},
         SilentMidSession,
         {kBackup, "Open COM", "No answer from the controller", kBackup, "Get configure OK"}},
        {"device vanishes mid-stream",
         {"--rate", "50"},
         VanishesMidStream,
         {kBackup, "Open COM", "Debug", "COM port lost", "Close COM",
          "Waiting up to 5 minutes for COM1 (LINK) to come back"}},
        {"junk bursts longer than the ring",
         {"--fault", "junk"},
         BuriedInJunk,
         {kBackup, "Open COM", kBackup, "ACK", kCruiseChange, kVerified, "Verify OK"}},
        {"a flood of random bytes",
         {"--flood", "115200"},
         FloodThenRead,
         {kBackup, "Open COM", kBackup, "Get configure OK"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ResetConnection();
        SimProcess sim;
        ASSERT_TRUE(sim.Start(c.simOptions));
        c.run(sim);
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_TRUE(TimerStillDispatches());
        EXPECT_TRUE(LogReaches(c.log.size()));
        Texts expected = c.log;
        for (std::string& line : expected)
            if (const auto at = line.find("LINK"); at != std::string::npos) line.replace(at, 4, sim.link);
        EXPECT_EQ(Log(), expected);
        Hangup();
    }
}

// Test records at a given rate, 19200 baud in 16 ms packets, so that records and answers
// arrive cut at arbitrary points; split-record also cuts each record 30 ms apart, before a
// piece that reads like a version answer.
struct StreamCase {
    const char* name;
    int rate;
    QStringList extraOptions;
    int reads;
    int writes;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class StreamTest : public SerialFaultTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamTest, EveryReadAndWriteCompletesAndNothingIsInvented)
{
    const StreamCase& c = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.Start(QStringList{"--usb", "--rate", QString::number(c.rate)} + c.extraOptions));
    ConnectTo(sim);
    ASSERT_TRUE(LastLogIs("Open COM"));
    const std::string version = CtrlText(apData_pmain, MAIN_SW_VERSION);
    ASSERT_EQ(version, "F18SIMa1");
    StartDiagnostics();
    ASSERT_TRUE(LastLogIs("Debug"));
    ASSERT_TRUE(RunUntil([] { return RecordNumber() > 2; })) << "no record stream";

    const MsgFrameCounts before = MSG_FrameCounts();
    const unsigned long discarded = RS232_DiscardedLines();
    const std::uint32_t firstRecord = RecordNumber();
    ASSERT_EQ(Log(), (Texts{kBackup, "Open COM", "Debug"}));
    // Each step starts on an empty log, which holds exactly what the step caused: a whole
    // run's lines would overflow the log's 120 lines.
    const auto step = [&](CtrlCallbackPtr command, const Texts& lines, int n) {
        ClearLog();
        Commit(command);
        ASSERT_TRUE(LogReaches(lines.size())) << lines.back() << " number " << n + 1;
        ASSERT_EQ(Log(), lines) << "number " << n + 1;
        ASSERT_EQ(CtrlText(apData_pmain, MAIN_SW_VERSION), version);
    };
    for (int i = 0; i < c.reads; ++i) {
        step(onReadProgram, {kBackup, "Get configure OK"}, i);
        if (HasFatalFailure()) return;
    }
    // The simulator starts at 50 km/h; the writes alternate 70 and 60.
    for (int i = 0; i < c.writes; ++i) {
        const std::string speed = i % 2 ? "60" : "70";
        const std::string was = i == 0 ? "50" : i % 2 ? "70" : "60";
        SetCtrlVal(apData_pmain, MAIN_CRUISE_SPEED1, speed);
        step(onWriteProgram, {kBackup, "ACK", "Changed Cruise 1 (km/hr): " + was + " -> " + speed, kVerified}, i);
        if (HasFatalFailure()) return;
    }
    const MsgFrameCounts after = MSG_FrameCounts();
    const std::uint32_t lastRecord = RecordNumber();

    EXPECT_EQ(WriteRequests(sim), c.writes);
    EXPECT_EQ(MSGData.swVersion, 18);
    EXPECT_EQ(after.refused, before.refused);
    EXPECT_EQ(after.unknown, before.unknown);
    EXPECT_EQ(RS232_DiscardedLines(), discarded);
    // Every record from the first to the last was handled: none lost, none made up.
    // A write's answers: the version, the configuration, the ACK and the read-back.
    const unsigned long answers = static_cast<unsigned long>(c.reads + 4 * c.writes);
    EXPECT_GT(lastRecord, firstRecord);
    EXPECT_EQ(after.handled - before.handled - answers, lastRecord - firstRecord);
}

INSTANTIATE_TEST_SUITE_P(
    UsbAdapter, StreamTest,
    ::testing::Values(StreamCase{"records20", 20, {}, 30, 30}, StreamCase{"records40", 40, {}, 30, 30},
                      StreamCase{"records62", 62, {}, 30, 30},
                      StreamCase{"records40SplitLikeAVersion", 40, {"--fault", "split-record"}, 10, 10}),
    [](const ::testing::TestParamInfo<StreamCase>& param) { return param.param.name; });

}  // namespace
