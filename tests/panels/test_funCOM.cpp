// Port connection end to end: the real panels, the serial link on a pseudo-terminal and
// kesta-sim at the far end. Connect, read, write, verify, disconnect, a missing device and
// a device that goes away.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/KestaService.h"
#include "link/uCRC.h"
#include "link/uRS232Link.h"
#include "model/mConfigure.h"
#include "model/records.h"
#include "panels/funCOM.h"
#include "panels/funProgram.h"
#include "protocol/mMessage.h"
#include "tests/panels/panel_state.h"
#include "tests/support/run_until.h"
#include "tests/support/sim_process.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

using Texts = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

constexpr ControlId kOnline[] = {MAIN_ONLINE_1, MAIN_ONLINE_2, MAIN_ONLINE_3, MAIN_ONLINE_4};

bool Logged(const std::string& text)
{
    return RunUntil([&] {
        for (const std::string& t : LogTexts())
            if (t == text) return true;
        return false;
    });
}

std::string ButtonLabel()
{
    std::string label;
    GetCtrlAttribute(apData_pmain, MAIN_CONNECT_BUTTON, ATTR_LABEL_TEXT, label);
    return label;
}

Bytes ParseHex(const std::string& line)
{
    Bytes bytes;
    std::istringstream in(line);
    for (unsigned v = 0; in >> std::hex >> v;) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

void Commit(CtrlCallbackPtr callback) { callback(apData_pmain, 0, EVENT_COMMIT, nullptr, 0, 0); }

class ConnectionTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ResetState();
        SetCtrlVal(apData_pmain, MAIN_COM_PORT, 1);
    }
    void TearDown() override
    {
        if (RS232Data.isOpen) fCOM_Disconnect();
        sim_.Stop();
        ResetState();
        unsetenv("KESTA_COM1");
        unsetenv("KESTA_COM2");
    }
    static void ResetState() { ResetConnection(); }
    // Starts sim on COM1 and presses Connect.
    static void Connect(SimProcess& sim, const QStringList& simOptions = {})
    {
        ASSERT_TRUE(sim.Start(simOptions));
        setenv("KESTA_COM1", sim.link.c_str(), 1);
        CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
        ASSERT_EQ(RS232Data.isOpen, 1);
    }
    void Connect(const QStringList& simOptions = {}) { Connect(sim_, simOptions); }
    static int Programming()
    {
        int v = -1;
        fPRO_GetProgramming(&v);
        return v;
    }
    static void ExpectDisconnectedPanel()
    {
        EXPECT_EQ(Value(apData_pmain, MAIN_COM_LED), 0);
        EXPECT_EQ(ButtonLabel(), "Connect");
        for (ControlId c : kOnline) EXPECT_EQ(Dimmed(apData_pmain, c), 1) << "online command " << c;
        EXPECT_EQ(Dimmed(apData_pmain, MAIN_COM_PORT), 0);
    }

    SimProcess sim_;
};

TEST_F(ConnectionTest, ConnectCompletesWithTheControllersConfiguration)
{
    SetCtrlVal(apData_pmain, MAIN_CRUISE_SPEED1, "70");
    Connect();
    EXPECT_TRUE(LogTexts().empty()) << "nothing is logged before the controller answers";
    ASSERT_TRUE(Logged("Open COM"));
    EXPECT_EQ(bComConnected, 1);
    EXPECT_EQ(apData_bCheckPort, 0);
    EXPECT_EQ(Value(apData_pmain, MAIN_COM_LED), 1);
    EXPECT_EQ(ButtonLabel(), "Disconnect");
    for (ControlId c : kOnline) EXPECT_EQ(Dimmed(apData_pmain, c), 0) << "online command " << c;
    EXPECT_EQ(Dimmed(apData_pmain, MAIN_COM_PORT), 1);
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_SW_VERSION), "F18SIMa1");
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_CRUISE_SPEED1), "50");
    EXPECT_EQ(sim_.Requests(), (Texts{"05 04 0A", "63 00 0A"}));
}

TEST_F(ConnectionTest, TheVersionChoosesOldOrNewForms)
{
    struct Case {
        const char* version;
        Texts requests;
    };
    const Case cases[] = {
        {"F17SIMa1", {"05 04 0A", "52 00 0A", "05 02 0A"}},
        {"F18SIMa1", {"05 04 0A", "63 00 0A", "05 05 0A"}},
    };
    for (const Case& c : cases) {
        ResetState();
        SimProcess sim;
        Connect(sim, {"--version", c.version});
        ASSERT_TRUE(Logged("Open COM")) << c.version;
        Commit(onCheckProgram);
        ASSERT_TRUE(Logged("Verify OK")) << c.version;
        EXPECT_EQ(sim.Requests(), c.requests) << c.version;
        fCOM_Disconnect();
    }
}

TEST_F(ConnectionTest, ReadShowsTheControllersConfigurationAgain)
{
    Connect();
    ASSERT_TRUE(Logged("Open COM"));
    SetCtrlVal(apData_pmain, MAIN_CRUISE_SPEED1, "70");
    Commit(onReadProgram);
    ASSERT_TRUE(Logged("Get configure OK"));
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_CRUISE_SPEED1), "50");
}

TEST_F(ConnectionTest, WriteSendsThePanelsValuesAndVerifyChecksThem)
{
    Connect();
    ASSERT_TRUE(Logged("Open COM"));
    SetCtrlVal(apData_pmain, MAIN_CRUISE_SPEED1, "60");
    Commit(onWriteProgram);
    ASSERT_TRUE(Logged("ACK"));
    EXPECT_EQ(Programming(), 0);

    const Texts requests = sim_.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2], "63 00 0A") << "the write reads the controller's configuration first";
    const Bytes frame = ParseHex(requests[3]);
    ASSERT_EQ(frame.size(), 90u);
    EXPECT_EQ(frame[0], 0x62);
    EXPECT_EQ((frame[1 + 22] << 8) | frame[1 + 23], 13650) << "cruise speed 1 = 60 km/h";
    CRC_Init();
    EXPECT_EQ((frame[87] << 8) | frame[88], CRC_Handler(frame.data() + 1, kImageNewSize));

    Commit(onCheckProgram);
    ASSERT_TRUE(Logged("Verify OK"));
    // The controller now holds a configuration the records do not.
    sim_.Signal(SIGUSR1);
    Commit(onCheckProgram);
    EXPECT_TRUE(Logged("Different CRC"));
}

TEST_F(ConnectionTest, ACorruptCrcLeavesTheConnectionToTheNextGoodConfiguration)
{
    Connect({"--fault", "corrupt-crc-once"});
    ASSERT_TRUE(Logged("CRC error"));
    EXPECT_EQ(apData_bCheckPort, 1);
    EXPECT_EQ(bComConnected, 0);
    EXPECT_EQ(ButtonLabel(), "Connect");
    Commit(onReadProgram);
    ASSERT_TRUE(Logged("Open COM"));
    EXPECT_EQ(bComConnected, 1);
}

TEST_F(ConnectionTest, ConnectSurvivesJunkSlowAndSplitAnswers)
{
    const QStringList cases[] = {{"--fault", "garbage"}, {"--fault", "split"}, {"--pace"}};
    for (const QStringList& options : cases) {
        const std::string name = options.join(' ').toStdString();
        ResetState();
        SimProcess sim;
        Connect(sim, options);
        EXPECT_TRUE(Logged("Open COM")) << name;
        EXPECT_EQ(CtrlText(apData_pmain, MAIN_CRUISE_SPEED1), "50") << name;
        fCOM_Disconnect();
    }
}

TEST_F(ConnectionTest, DisconnectLogsCloseComOnlyAfterACompletedConnection)
{
    struct Case {
        const char* name;
        QStringList simOptions;
        const char* awaited;  // what connecting logs before the button is pressed again
        Texts logAfter;
    };
    const Case cases[] = {
        {"completed", {}, "Open COM", {"Close COM", "Open COM", "Backup -> "}},
        {"never answered", {"--fault", "silent"}, nullptr, {}},
    };
    for (const Case& c : cases) {
        ResetState();
        SimProcess sim;
        Connect(sim, c.simOptions);
        if (c.awaited) {
            ASSERT_TRUE(Logged(c.awaited)) << c.name;
        }
        EXPECT_EQ(ButtonLabel(), c.awaited ? "Disconnect" : "Connect") << c.name;
        fPRO_SetProgramming(1);

        CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
        EXPECT_EQ(RS232Data.isOpen, 0) << c.name;
        EXPECT_EQ(bComConnected, 0) << c.name;
        EXPECT_EQ(Programming(), 0) << c.name << ": a pending write is abandoned";
        EXPECT_EQ(LogTextsWithoutBackupPaths(), c.logAfter) << c.name;
        ExpectDisconnectedPanel();
    }
}

TEST_F(ConnectionTest, AMissingDeviceIsTriedElevenTimesAndReportedOnce)
{
    setenv("KESTA_COM1", "/nonexistent/kesta-tty", 1);
    ClearLog();
    CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
    EXPECT_EQ(RS232Data.isOpen, 0);
    EXPECT_EQ(RS232Data.port, 1);
    // Written without a time stamp.
    EXPECT_EQ(RawLogLines(), Texts{"fail to open COM port"});
    ExpectDisconnectedPanel();
}

TEST_F(ConnectionTest, APulledDeviceIsReportedAndDisconnected)
{
    Connect();
    ASSERT_TRUE(Logged("Open COM"));
    fPRO_SetProgramming(1);
    sim_.Kill();
    ASSERT_TRUE(Logged("COM port lost"));
    EXPECT_EQ(LogTextsWithoutBackupPaths(), (Texts{"Close COM", "COM port lost", "Open COM", "Backup -> "}));
    EXPECT_EQ(RS232Data.isOpen, 0);
    EXPECT_EQ(bComConnected, 0);
    EXPECT_EQ(Programming(), 0);
    ExpectDisconnectedPanel();
    // Nothing more happens afterwards, and a new connection can be made.
    ProcessEventsFor(50);
    EXPECT_EQ(LogTexts().size(), 4u);
    Connect();
    EXPECT_TRUE(Logged("Open COM"));
}

TEST_F(ConnectionTest, ThePortComesFromTheSelector)
{
    ASSERT_TRUE(sim_.Start());
    setenv("KESTA_COM2", sim_.link.c_str(), 1);
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, 2);
    Commit(onChangePort);
    EXPECT_EQ(RS232Data.port, 2);

    // Connect reads the selector itself, whether or not onChangePort ran.
    RS232Data.port = 1;
    CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
    EXPECT_EQ(RS232Data.port, 2);
    EXPECT_EQ(RS232Data.isOpen, 1);
    EXPECT_TRUE(Logged("Open COM"));
}

}  // namespace
