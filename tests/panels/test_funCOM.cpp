// Port connection end to end: the real panels, the serial link on a pseudo-terminal and
// kesta-sim at the far end. Connect, read, write, verify, disconnect, a missing device and
// a device that goes away.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/KestaService.h"
#include "link/uCRC.h"
#include "link/uRS232Link.h"
#include "model/mConfigure.h"
#include "model/records.h"
#include "panels/funCOM.h"
#include "panels/funConfigure.h"
#include "panels/funDiag.h"
#include "panels/funProgram.h"
#include "panels/funUtility.h"
#include "protocol/mMessage.h"
#include "serial/comports.h"
#include "serial/rs232.h"
#include "tests/panels/panel_state.h"
#include "tests/support/com_scan.h"
#include "tests/support/kesta_panels.h"
#include "tests/support/pty_pair.h"
#include "tests/support/run_program.h"
#include "tests/support/run_until.h"
#include "tests/support/sim_process.h"
#include "toolkit/controls.h"
#include "toolkit/registry.h"
#include "toolkit/userint.h"

namespace {

using Texts = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// The four online commands: they are undimmed only while a connection is complete, and every
// disconnect path must dim them again, as ExpectDisconnectedPanel checks.
constexpr ControlId kOnline[] = {MAIN_ONLINE_1, MAIN_ONLINE_2, MAIN_ONLINE_3, MAIN_ONLINE_4};

bool Logged(const std::string& text)
{
    // Polls through RunUntil until a log entry equals text exactly, and returns false if RunUntil
    // gives up. A line carrying more text, such as a backup path, does not match; LoggedContaining
    // matches a part instead.
    return RunUntil([&] {
        for (const std::string& t : LogTexts())
            if (t == text) return true;
        return false;
    });
}

std::string ButtonLabel()
{
    std::string label;
    // The button's label shows the connection state: "Connect" when closed, "Cancel" while the
    // controller is awaited and "Disconnect" once the configuration has arrived.
    GetCtrlAttribute(apData_pmain, MAIN_CONNECT_BUTTON, ATTR_LABEL_TEXT, label);
    return label;
}

Bytes ParseHex(const std::string& line)
{
    // Turns a request such as "05 04 0A" into {0x05, 0x04, 0x0A}, which lets a written frame be
    // checked byte by byte.
    Bytes bytes;
    std::istringstream in(line);
    // Reading stops at the first token that is not hex. Each value is cut to its low byte, so a
    // token such as "1FF" would give 0xFF.
    for (unsigned v = 0; in >> std::hex >> v;) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

// Calls the callback directly with EVENT_COMMIT on the main panel and control 0, as a press would,
// without needing any control to be wired to that callback.
void Commit(CtrlCallbackPtr callback) { callback(apData_pmain, 0, EVENT_COMMIT, nullptr, 0, 0); }

class ConnectionTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Saved port assignments and the connection state are cleared before COM1 is chosen.
        // Without this, a device assigned or a state left by an earlier test would change which
        // device COM1 opens.
        ComForgetAssignments();
        ResetState();
        SetCtrlVal(apData_pmain, MAIN_COM_PORT, 1);
    }
    void TearDown() override
    {
        // The port is closed before the simulator stops. Otherwise the simulator would vanish
        // while the port was still open, and a loss could be seen during teardown.
        if (RS232Data.isOpen) fCOM_Disconnect();
        sim_.Stop();
        ResetState();
        // Tests name devices through KESTA_COM1 to KESTA_COM9. Any variable left set would send a
        // later test's port to a pseudo-terminal that no longer exists.
        for (int n = 1; n <= 9; ++n) unsetenv(("KESTA_COM" + std::to_string(n)).c_str());
        // A scan the panel started lists through the lister until it delivers.
        EXPECT_TRUE(SettleDeviceScans());
        ComSetDeviceLister(nullptr);
        // Assignments are forgotten only after the scans have settled and the lister has been
        // reset, so nothing a scan does can still add to them.
        ComForgetAssignments();
    }
    static void ResetState() { ResetConnection(); }
    // Starts sim on COM1 and presses Connect.
    static void Connect(SimProcess& sim, const QStringList& simOptions = {})
    {
        // The simulator must start first: its link path is known only then, and that path is given
        // to COM1 through the variable.
        ASSERT_TRUE(sim.Start(simOptions));
        setenv("KESTA_COM1", sim.link.c_str(), 1);
        CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
        // The port opens inside the commit itself, but the controller's answer comes later through
        // events. Tests that need a complete connection therefore wait for "Open COM" afterwards.
        ASSERT_EQ(RS232Data.isOpen, 1);
    }
    // Uses the fixture's own simulator, which TearDown stops.
    void Connect(const QStringList& simOptions = {}) { Connect(sim_, simOptions); }
    static int Programming()
    {
        // Starts at -1, so a call that left the value untouched would show up as neither 0 nor 1.
        int v = -1;
        fPRO_GetProgramming(&v);
        return v;
    }
    static void ExpectDisconnectedPanel()
    {
        // Checks the state every kind of disconnect must leave behind: the lamp is off, the label
        // is "Connect", the online commands are dimmed and the port selector can be used again.
        EXPECT_EQ(Value(apData_pmain, MAIN_COM_LED), 0);
        EXPECT_EQ(ButtonLabel(), "Connect");
        for (ControlId c : kOnline) EXPECT_EQ(Dimmed(apData_pmain, c), 1) << "online command " << c;
        EXPECT_EQ(Dimmed(apData_pmain, MAIN_COM_PORT), 0);
    }

    SimProcess sim_;
};

TEST_F(ConnectionTest, ConnectCompletesWithTheControllersConfiguration)
{
    // The panel holds "70" before connecting, so the later "50" can only have come from the
    // controller.
    SetCtrlVal(apData_pmain, MAIN_CRUISE_SPEED1, "70");
    Connect();
    // Straight after the press, the log is still empty: "Open COM" is written only once the
    // controller has answered.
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
    // These are the frames the simulator received, as hex text. A default connection sends exactly
    // these two requests, in this order.
    EXPECT_EQ(sim_.Requests(), (Texts{"05 04 0A", "63 00 0A"}));
}

// About and Diagnostics get their widgets when first shown. Nothing of an access code or of
// a whole connection needs them before: the readings are shown, dimmed and undimmed in the
// controls' records, and the panel shows that when it opens.
TEST_F(ConnectionTest, AConnectionLeavesAboutAndDiagnosticsUnbuiltUntilShown)
{
    // A panel counts as built only when its record exists and its unbuilt flag is cleared.
    const auto built = [](int panel) {
        const UiPanel* p = FindUiPanel(panel, UiNeed::Record);
        return p && !p->unbuilt;
    };
    // Loaded afresh, as at start-up: an earlier test of this program may have shown them.
    DiscardPanel(apData_pabout);
    DiscardPanel(apData_pdiag);
    // Loading both panels again resets their unbuilt flags, so the two checks after the disconnect
    // depend on this test alone.
    apData_pabout = LoadPanel(0, kPanelResourceFile, PANEL_ABOUT);
    apData_pdiag = LoadPanel(0, kPanelResourceFile, PANEL_DIAG);
    ASSERT_GT(apData_pdiag, 0) << GetLoadPanelError();
    // The expert's access code, which shows more readings on Diagnostics.
    for (const ControlId c : {MAIN_CRUISE_SPEED1, MAIN_CRUISE_SPEED2, MAIN_CRUISE_SPEED3})
        SetCtrlVal(apData_pmain, c, "235");
    // The port field is committed as 12 while the code is in the three fields, then set back to 1
    // without a commit. Connect reads the field, so it still opens COM1, the port the simulator's
    // link is given to.
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, 12);
    CommitCtrl(apData_pmain, MAIN_COM_PORT);
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, 1);

    Connect();
    ASSERT_TRUE(Logged("Open COM"));
    // A read, a write and a verify each wait for their own log line before the next one starts. A
    // command sent while another is still under way could otherwise be what gets answered.
    Commit(onReadProgram);
    ASSERT_TRUE(Logged("Get configure OK"));
    Commit(onWriteProgram);
    ASSERT_TRUE(Logged("ACK"));
    Commit(onCheckProgram);
    ASSERT_TRUE(Logged("Verify OK"));
    // Gives the timers a chance to run, so that their updates are also shown not to build either
    // panel.
    ProcessEventsFor(50);  // timer ticks
    fCOM_Disconnect();
    EXPECT_FALSE(built(apData_pabout));
    EXPECT_FALSE(built(apData_pdiag));

    DisplayPanel(apData_pdiag);
    EXPECT_TRUE(built(apData_pdiag));
    // The disconnect dimmed this control's record while the panel had no widgets. Building the
    // panel applied that record, so both the record and the widget show it.
    EXPECT_EQ(Dimmed(apData_pdiag, DIAG_SPEED), 1) << "dimmed by the disconnect";
    EXPECT_FALSE(FindUiControl(apData_pdiag, DIAG_SPEED)->widget->isEnabled());
    EXPECT_FALSE(FindUiControl(apData_pdiag, DIAG_PEDAL1_RAW_X)->widget->isHidden()) << "shown by the access code";
    HidePanel(apData_pdiag);
}

TEST_F(ConnectionTest, TheVersionChoosesOldOrNewForms)
{
    struct Case {
        const char* version;
        Texts requests;
    };
    // The version the simulator reports decides the forms the connection uses. Here F17 and F18
    // differ in the second request and in the request the verify sends.
    const Case cases[] = {
        {"F17SIMa1", {"05 04 0A", "52 00 0A", "05 02 0A"}},
        {"F18SIMa1", {"05 04 0A", "63 00 0A", "05 05 0A"}},
    };
    for (const Case& c : cases) {
        // Each case resets the state and uses its own simulator, so the version the first case saw
        // cannot carry over to the second.
        ResetState();
        SimProcess sim;
        Connect(sim, {"--version", c.version});
        ASSERT_TRUE(Logged("Open COM")) << c.version;
        Commit(onCheckProgram);
        ASSERT_TRUE(Logged("Verify OK")) << c.version;
        EXPECT_EQ(sim.Requests(), c.requests) << c.version;
        // The port is closed before the next case, whose Connect expects to open it anew.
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
    // Read replaces the operator's "70" with the controller's "50", whatever the panel held.
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_CRUISE_SPEED1), "50");
}

TEST_F(ConnectionTest, WriteSendsThePanelsValuesAndVerifyChecksThem)
{
    Connect();
    ASSERT_TRUE(Logged("Open COM"));
    SetCtrlVal(apData_pmain, MAIN_CRUISE_SPEED1, "60");
    Commit(onWriteProgram);
    ASSERT_TRUE(Logged("Written and verified: 1 change"));
    EXPECT_EQ(Programming(), 0);

    const Texts requests = sim_.Requests();
    // Six requests: the two from connecting, then the write's own check, read, frame and
    // read-back.
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[2], "05 04 0A") << "the write checks that the controller is the one connected";
    EXPECT_EQ(requests[3], "63 00 0A") << "the write reads the controller's configuration first";
    EXPECT_EQ(requests[5], "63 00 0A") << "and reads it back after the ACK";
    const Bytes frame = ParseHex(requests[4]);
    // A write frame of 90 bytes. Byte 0 is the command, and the image follows from byte 1.
    ASSERT_EQ(frame.size(), 90u);
    EXPECT_EQ(frame[0], 0x62);
    // Image bytes 22 and 23 hold cruise speed 1, high byte first. For 60 km/h the expected pair
    // gives 13650.
    EXPECT_EQ((frame[1 + 22] << 8) | frame[1 + 23], 13650) << "cruise speed 1 = 60 km/h";
    CRC_Init();
    // The CRC follows the image as two bytes, high byte first, at frame bytes 87 and 88. It is
    // worked out over kImageNewSize bytes, counted from the first byte after the command.
    EXPECT_EQ((frame[87] << 8) | frame[88], CRC_Handler(frame.data() + 1, kImageNewSize));

    Commit(onCheckProgram);
    ASSERT_TRUE(Logged("Verify OK"));
    // The controller now holds a configuration the records do not.
    sim_.Signal(SIGUSR1);
    Commit(onCheckProgram);
    // After the signal, the verify's CRC no longer matches the records.
    EXPECT_TRUE(Logged("Different CRC"));
    // The configuration is read to name what differs: a byte no control shows.
    EXPECT_TRUE(Logged("Controller holds different values"));
    // The line must match exactly, including the two-space indent and both hex values.
    EXPECT_TRUE(Logged("  Byte 9 (no control): expected 0x5C, the controller holds 0x5D"));
}

TEST_F(ConnectionTest, ACorruptCrcLeavesTheConnectionToTheNextGoodConfiguration)
{
    Connect({"--fault", "corrupt-crc-once"});
    ASSERT_TRUE(Logged("CRC error"));
    // The corrupt answer leaves the port open and still being checked, with the connection not
    // complete. That is why the button still offers Cancel.
    EXPECT_EQ(apData_bCheckPort, 1);
    EXPECT_EQ(bComConnected, 0);
    EXPECT_EQ(ButtonLabel(), "Cancel") << "still waiting for the controller";
    // A read from this state receives a good configuration, which completes the connection that
    // the connect started.
    Commit(onReadProgram);
    ASSERT_TRUE(Logged("Open COM"));
    EXPECT_EQ(bComConnected, 1);
}

TEST_F(ConnectionTest, ConnectSurvivesJunkSlowAndSplitAnswers)
{
    // Each option makes the simulator answer badly in a different way. Every case must still end
    // in a complete connection with the controller's values shown.
    const QStringList cases[] = {{"--fault", "garbage"}, {"--fault", "split"}, {"--pace"}};
    for (const QStringList& options : cases) {
        // Names the case in failure messages, for example "--fault garbage".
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
        EXPECT_EQ(ButtonLabel(), c.awaited ? "Disconnect" : "Cancel") << c.name;
        // Stands for a pending write. The test checks that pressing the button again clears it,
        // whether the connection was complete or still awaited.
        fPRO_SetProgramming(1);

        // The second press acts as Disconnect after a completed connection and as Cancel while the
        // controller is awaited. Both must close the port.
        CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
        EXPECT_EQ(RS232Data.isOpen, 0) << c.name;
        EXPECT_EQ(bComConnected, 0) << c.name;
        EXPECT_EQ(Programming(), 0) << c.name << ": a pending write is abandoned";
        EXPECT_EQ(LogTextsWithoutBackupPaths(), c.logAfter) << c.name;
        ExpectDisconnectedPanel();
    }
}

TEST_F(ConnectionTest, APulledDeviceIsReportedAndDisconnected)
{
    Connect();
    ASSERT_TRUE(Logged("Open COM"));
    fPRO_SetProgramming(1);
    sim_.Kill();
    // Killing the simulator closes its end of the link. The application must notice this by
    // itself, without any command being sent.
    ASSERT_TRUE(Logged("COM port lost"));
    // Newest first: the loss is logged, then the port is closed, then the application waits up to
    // 5 minutes for the same device to come back.
    EXPECT_EQ(LogTextsWithoutBackupPaths(), (Texts{"Waiting up to 5 minutes for COM1 (" + sim_.link + ") to come back",
                                                   "Close COM", "COM port lost", "Open COM", "Backup -> "}));
    EXPECT_EQ(RS232Data.isOpen, 0);
    EXPECT_EQ(bComConnected, 0);
    EXPECT_EQ(Programming(), 0);
    ExpectDisconnectedPanel();
    // Nothing more happens afterwards, and a new connection can be made.
    ProcessEventsFor(50);
    // Still five lines after a while: the loss is not reported again.
    EXPECT_EQ(LogTexts().size(), 5u);
    // Starts the killed fixture simulator once more, on a new link, and connects to it.
    Connect();
    EXPECT_TRUE(Logged("Open COM"));
}

TEST_F(ConnectionTest, ThePortComesFromTheSelector)
{
    ASSERT_TRUE(sim_.Start());
    setenv("KESTA_COM2", sim_.link.c_str(), 1);
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, 2);
    // Changing the selector moves the driver's port number at once.
    Commit(onChangePort);
    EXPECT_EQ(RS232Data.port, 2);

    // Connect reads the selector itself, whether or not onChangePort ran.
    RS232Data.port = 1;
    CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
    EXPECT_EQ(RS232Data.port, 2);
    EXPECT_EQ(RS232Data.isOpen, 1);
    EXPECT_TRUE(Logged("Open COM"));
}

// ---- the device list and assignments -------------------------------------------------------

// The made-up devices are listed on the scanning thread while a test may change them.
std::mutex fakeDevicesLock;
// Read by the scanning thread through ListFakeDevices, and changed by the tests through
// SetFakeDevices, always under fakeDevicesLock.
std::vector<ComDevice> fakeDevices;
std::vector<ComDevice> ListFakeDevices()
{
    std::lock_guard<std::mutex> hold(fakeDevicesLock);
    // Returns a copy made under the lock, so a scan never sees the list while it is half replaced.
    return fakeDevices;
}
void SetFakeDevices(std::vector<ComDevice> devices)
{
    std::lock_guard<std::mutex> hold(fakeDevicesLock);
    fakeDevices = std::move(devices);
}

Texts RingLabels()
{
    int n = 0;
    // Lists the labels of the device ring in ring order.
    GetNumListItems(apData_pmain, MAIN_PORT_DEVICE, &n);
    Texts labels;
    for (int i = 0; i < n; ++i) {
        std::string label;
        GetLabelFromIndex(apData_pmain, MAIN_PORT_DEVICE, i, label);
        labels.push_back(label);
    }
    return labels;
}

std::string SelectedDevice()
{
    int index = -1;
    std::string label;
    // Gives the label at the ring's current index, which is how the selection is compared with a
    // device path.
    GetCtrlIndex(apData_pmain, MAIN_PORT_DEVICE, &index);
    GetLabelFromIndex(apData_pmain, MAIN_PORT_DEVICE, index, label);
    return label;
}

bool Listed(const std::string& label)
{
    // The ring is filled by scans that finish later, so this polls until the label appears.
    return RunUntil([&] {
        for (const std::string& l : RingLabels())
            if (l == label) return true;
        return false;
    });
}

// Picks the first item whose label starts with prefix, as the operator does.
void Pick(const std::string& prefix)
{
    int n = 0;
    GetNumListItems(apData_pmain, MAIN_PORT_DEVICE, &n);
    for (int i = 0; i < n; ++i) {
        std::string label;
        GetLabelFromIndex(apData_pmain, MAIN_PORT_DEVICE, i, label);
        // rfind with position 0 checks only for a match at the start, so this line skips items
        // whose label does not begin with prefix.
        if (label.rfind(prefix, 0) != 0) continue;
        SetCtrlIndex(apData_pmain, MAIN_PORT_DEVICE, i);
        CommitCtrl(apData_pmain, MAIN_PORT_DEVICE);
        return;
    }
    // A failure that does not stop the test. The checks that follow then report what the missing
    // pick left behind.
    ADD_FAILURE() << prefix << " is not in the device list";
}

// The fields are path, product, maker and serial number. The ring's label is "path — product
// (maker)", while a device with no product is shown by its path alone, as for /dev/ttyACM9.
const ComDevice kFtdi{"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A50285BI"};
const std::string kFtdiLabel = "/dev/ttyUSB0 \u2014 FT232R USB UART (FTDI)";

TEST_F(ConnectionTest, TheDeviceListShowsPresentAndNamedDevicesAndFollowsThePortNumber)
{
    SetFakeDevices({kFtdi});
    ComSetDeviceLister(ListFakeDevices);
    setenv("KESTA_COM3", "/dev/pts/77", 1);
    // A device saved for COM4 that the system list does not report.
    ComAssignDevice(4, {"/dev/ttyACM9", "", "", ""});
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, 3);
    // Builds the ring from three sources: the system's list, devices named by the variables and
    // saved assignments.
    fCOM_Init();
    ASSERT_TRUE(Listed(kFtdiLabel));
    EXPECT_TRUE(Listed("/dev/pts/77")) << "named by KESTA_COM3 though the system does not report it";
    EXPECT_TRUE(Listed("/dev/ttyACM9")) << "a saved assignment";
    EXPECT_EQ(SelectedDevice(), "/dev/pts/77");

    struct Case {
        const char* name;
        int port;
        const char* selected;
    };
    // Without a variable or a saved device, a number gives a default path: COM7 becomes
    // /dev/ttyS6, one lower. With no number at all, the placeholder is selected.
    const Case cases[] = {
        {"saved", 4, "/dev/ttyACM9"},
        {"default", 7, "/dev/ttyS6"},
        {"no number", 0, "No device: pick one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetCtrlVal(apData_pmain, MAIN_COM_PORT, c.port);
        // The field is set without a commit. The ring follows the field's value through events, so
        // the selection is polled.
        EXPECT_TRUE(RunUntil([&] { return SelectedDevice() == c.selected; })) << SelectedDevice();
    }

    // An adapter plugged in later shows up on its own.
    SetFakeDevices({kFtdi, {"/dev/ttyUSB1", "CP2102", "Silicon Labs", ""}});
    EXPECT_TRUE(Listed("/dev/ttyUSB1 \u2014 CP2102 (Silicon Labs)"));
    // The list is not refreshed while a port is open.
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, 1);
    Connect();
    SetFakeDevices({kFtdi, {"/dev/ttyUSB2", "", "", ""}});
    // Waits long enough for any rescan that would run on its own. While the port is open, the ring
    // must keep its items and stay dimmed.
    ProcessEventsFor(2000);
    for (const std::string& label : RingLabels()) EXPECT_NE(label, "/dev/ttyUSB2");
    EXPECT_EQ(Dimmed(apData_pmain, MAIN_PORT_DEVICE), 1);
}

TEST_F(ConnectionTest, OpeningTheListRefreshesIt)
{
    SetFakeDevices({});
    ComSetDeviceLister(ListFakeDevices);
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, 1);
    fCOM_Init();
    // The scan started by fCOM_Init, which found nothing, has finished before the device appears.
    ASSERT_TRUE(SettleDeviceScans());
    SetFakeDevices({kFtdi});
    // Opening the ring asks for a new scan. Its result comes back through events, so the event
    // loop runs and the count is polled.
    onPortDevice(apData_pmain, MAIN_PORT_DEVICE, EVENT_RING_OPENED, nullptr, 0, 0);
    ProcessEventsFor(0);
    EXPECT_TRUE(RunUntil([] { return ComKnownDevices().size() == 1; }));
}

TEST_F(ConnectionTest, PickingADeviceGivesItToThePortNumber)
{
    struct Case {
        const char* name;
        int field;
        int port;
        Texts log;  // newest first
    };
    // The log is newest first. A field of 0 gives the lowest free number, and COM1 is taken by
    // KESTA_COM1, so that number is 2. With the variable set, the assignment is still stored for
    // COM1, but the variable's path stays in use, and a second line says so.
    const Case cases[] = {
        {"number in the field", 4, 4, {"COM4 is now " + kFtdiLabel}},
        {"no number: the lowest free one", 0, 2, {"COM2 is now " + kFtdiLabel}},
        {"the variable wins", 1, 1, {"COM1 stays /dev/pts/88 while KESTA_COM1 is set", "COM1 is now " + kFtdiLabel}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no assignments and an empty log, and with the same variable and
        // device list.
        ComForgetAssignments();
        ClearLog();
        SetFakeDevices({kFtdi});
        ComSetDeviceLister(ListFakeDevices);
        setenv("KESTA_COM1", "/dev/pts/88", 1);
        fCOM_Init();
        SetCtrlVal(apData_pmain, MAIN_COM_PORT, c.field);
        ASSERT_TRUE(Listed(kFtdiLabel));
        Pick(kFtdi.path);
        EXPECT_EQ(Value(apData_pmain, MAIN_COM_PORT), c.port);
        EXPECT_EQ(ComAssignedDevice(c.port), kFtdi.path);
        EXPECT_EQ(ComAssignedSerialNumber(c.port), kFtdi.serialNumber);
        EXPECT_EQ(ComLastAssignedPort(), c.port);
        EXPECT_EQ(LogTexts(), c.log);
    }
}

TEST_F(ConnectionTest, TwoClicksConnect)
{
    ASSERT_TRUE(sim_.Start());
    setenv("KESTA_COM9", sim_.link.c_str(), 1);
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, 0);
    fCOM_Init();
    // Init fills an empty field with the number a variable names: KESTA_COM9 gives 9.
    EXPECT_EQ(Value(apData_pmain, MAIN_COM_PORT), 9) << "an empty field starts at the variable's number";
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, 0);
    ASSERT_TRUE(Listed(sim_.link));
    Pick(sim_.link);
    // The field is empty again, and COM9 is taken by the variable, so the picked device goes to
    // the lowest free number, 1.
    EXPECT_EQ(Value(apData_pmain, MAIN_COM_PORT), 1);
    // With the variable gone, Connect on COM1 can open only through the assignment that the pick
    // made.
    unsetenv("KESTA_COM9");
    CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
    EXPECT_TRUE(Logged("Open COM"));
}

TEST_F(ConnectionTest, APseudoTerminalNamedByTheVariableIsListedBesideTheSystemsDevices)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // The default lister is used. The pseudo-terminal is listed only because KESTA_COM6 names it.
    ComSetDeviceLister(nullptr);
    setenv("KESTA_COM6", pty.device.c_str(), 1);
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, 6);
    fCOM_Init();
    EXPECT_TRUE(Listed(pty.device));
    EXPECT_EQ(SelectedDevice(), pty.device);
}

// ---- why a port failed ----------------------------------------------------------------------

TEST_F(ConnectionTest, AFailedPortSaysWhyAndWhatToDo)
{
    // Each case needs a path of a different kind: a file that exists but is not a port, a path
    // that does not exist, a pseudo-terminal held by this process, and /dev/null.
    const auto dir = std::filesystem::temp_directory_path() / ("kesta-fail-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "settings.svt").string();
    std::ofstream(file) << "not a port";
    const std::string missing = (dir / "ttyUSB0").string();
    // The pseudo-terminal is opened through the driver on kHighestComPort, so opening it again as
    // COM1 is refused as in use.
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // Another holder of the device: the serial driver of this process, on another number.
    ASSERT_EQ(OpenComConfig(kHighestComPort, pty.device.c_str(), 19200, 0, 8, 1, 512, 512), 0);

    struct Case {
        const char* name;
        int port;
        std::string device;  // KESTA_COM1
        std::string line;
    };
    const Case cases[] = {
        {"missing path", 1, missing,
         "COM1 (" + missing + "): no such device; plug the adapter in, or pick another device in the list"},
        {"regular file", 1, file, "COM1 (" + file + "): not a serial port; pick the adapter in the device list"},
        {"not a terminal", 1, "/dev/null", "COM1 (/dev/null): not a serial port; pick the adapter in the device list"},
        {"in use", 1, pty.device,
         "COM1 (" + pty.device + "): in use by another program; close that program, then connect again"},
        {"no number", 0, "",
         "COM0 (no device): no device assigned; pick the adapter in the device list beside the port number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        setenv("KESTA_COM1", c.device.c_str(), 1);
        SetCtrlVal(apData_pmain, MAIN_COM_PORT, c.port);
        // Each press must fail and leave the panel fully disconnected, with the driver's port set
        // to the number tried, even 0.
        CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
        EXPECT_EQ(RS232Data.isOpen, 0);
        EXPECT_EQ(RS232Data.port, c.port);
        const Texts raw = RawLogLines();
        // Exactly two lines per failure: first the plain "fail to open COM port", then the reason,
        // which is the newest.
        ASSERT_EQ(raw.size(), 2u);
        EXPECT_EQ(raw[1], "fail to open COM port") << "written without a time stamp";
        EXPECT_EQ(LogTexts()[0], c.line);
        // The raw reason differs from its text only by its time stamp, so this proves a stamp is
        // there.
        EXPECT_NE(raw[0], c.line) << "the reason is time-stamped";
        ExpectDisconnectedPanel();
    }
    // Releases the pseudo-terminal held for the "in use" case and removes the files made for the
    // test.
    CloseCom(kHighestComPort);
    std::filesystem::remove_all(dir);
}

// ---- the conversation state -------------------------------------------------------------------

TEST_F(ConnectionTest, WhileTheControllerIsAwaitedTheLampBlinksAndCancelCloses)
{
    // A silent simulator leaves the connection waiting for the controller.
    Connect({"--fault", "silent"});
    EXPECT_EQ(ButtonLabel(), "Cancel");
    EXPECT_EQ(Dimmed(apData_pmain, MAIN_COM_PORT), 1);
    // The lamp must be seen off and then on again, which shows it blinking rather than merely lit.
    EXPECT_TRUE(RunUntil([] { return Value(apData_pmain, MAIN_COM_LED) == 0; }));
    EXPECT_TRUE(RunUntil([] { return Value(apData_pmain, MAIN_COM_LED) == 1; }));
    CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
    EXPECT_EQ(RS232Data.isOpen, 0);
    // A cancelled wait logs nothing: no "Close COM" without a completed connection.
    EXPECT_TRUE(LogTexts().empty());
    ExpectDisconnectedPanel();
    // Long enough for several blinks. The lamp staying off shows the blink timer stopped with the
    // cancel.
    ProcessEventsFor(500);
    EXPECT_EQ(Value(apData_pmain, MAIN_COM_LED), 0) << "no blinking once closed";
}

TEST_F(ConnectionTest, VersionAndProductBelongToTheConnectedController)
{
    constexpr ControlId kFields[] = {MAIN_SW_VERSION, MAIN_PRODUCT_NAME, MAIN_PRODUCT_FEATURES};
    // The operator's text is replaced by the product the controller reports.
    SetCtrlVal(apData_pmain, MAIN_PRODUCT_NAME, "Ludra");
    Connect({"--version", "F18SIMa1"});
    ASSERT_TRUE(Logged("Open COM"));
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_PRODUCT_NAME), "VarnoDR");
    for (ControlId c : kFields) EXPECT_EQ(Dimmed(apData_pmain, c), 0) << c;
    CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
    // After the disconnect, all three fields are dimmed but keep their text.
    for (ControlId c : kFields) EXPECT_EQ(Dimmed(apData_pmain, c), 1) << c;
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_SW_VERSION), "F18SIMa1") << "kept, greyed";
}

// ---- a replug -----------------------------------------------------------------------------------

// Starts a new simulator on the link of an earlier one, as when the adapter is plugged back in.
bool Replug(SimProcess& next, const SimProcess& gone, const QStringList& options = {})
{
    // The new simulator takes over the earlier one's link path, which is the path the application
    // is waiting on.
    next.link = gone.link;
    return next.Start(options);
}

// Connects to sim, edits cruise 1 on the panel to 70, then pulls the device out.
void ConnectEditAndPull(SimProcess& sim)
{
    // Uses ASSERTs inside a void helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // when it fails.
    ASSERT_TRUE(sim.Start());
    setenv("KESTA_COM1", sim.link.c_str(), 1);
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, 1);
    CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
    ASSERT_TRUE(Logged("Open COM"));
    // This edit is never written. After the reconnect, the panel must still show 70.
    SetCtrlVal(apData_pmain, MAIN_CRUISE_SPEED1, "70");
    sim.Kill();
    ASSERT_TRUE(Logged("COM port lost"));
}

bool LoggedContaining(const std::string& part)
{
    // Like Logged, but a line only has to contain part.
    return RunUntil([&] {
        for (const std::string& t : LogTexts())
            if (t.find(part) != std::string::npos) return true;
        return false;
    });
}

TEST_F(ConnectionTest, AReplugIsSurvivedWithoutTouchingThePanel)
{
    // A configuration that differs from the simulator's own: its settings file with another
    // byte in the image (which begins at offset 7).
    const auto dir = std::filesystem::temp_directory_path() / ("kesta-replug-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string changed = (dir / "changed.svt").string();
    {
        SimProcess sim;
        Connect(sim);
        ASSERT_TRUE(Logged("Open COM"));
        // Saves the configuration just read from the simulator.
        ASSERT_EQ(CFG_SaveSVT(changed.c_str()), 1);
        fCOM_Disconnect();
        std::fstream file(changed, std::ios::in | std::ios::out | std::ios::binary);
        // The image begins at file offset 7, so this changes image byte 23.
        file.seekp(7 + 23);
        // The stream is closed at the end of this block, so the file is complete before a
        // simulator loads it.
        file.put('\x52');
    }
    const std::string differs = "The configuration in the controller differs from the one last read; "
                                "the panel keeps its values. Read to load the controller's";
    struct Case {
        const char* name;
        QStringList options;
        bool differs;
    };
    const Case cases[] = {
        {"the same controller", {}, false},
        {"its configuration changed meanwhile", {"--config", QString::fromStdString(changed)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetState();
        SimProcess first;
        ASSERT_NO_FATAL_FAILURE(ConnectEditAndPull(first));
        ASSERT_TRUE(Logged("Waiting up to 5 minutes for COM1 (" + first.link + ") to come back"));
        // Lets the waiting state run for a while before the device comes back.
        ProcessEventsFor(300);

        SimProcess second;
        ASSERT_TRUE(Replug(second, first, c.options));
        ASSERT_TRUE(Logged("Reconnected to COM1 (" + first.link + ")"));
        ASSERT_TRUE(RunUntil([] { return bComConnected == 1; }));
        EXPECT_EQ(ButtonLabel(), "Disconnect");
        EXPECT_EQ(CtrlText(apData_pmain, MAIN_CRUISE_SPEED1), "70") << "the operator's edit stays";
        // Said before the connection is complete again.
        const Texts log = LogTexts();
        // The difference is reported only when the replugged controller holds the edited file.
        EXPECT_EQ(std::find(log.begin(), log.end(), differs) != log.end(), c.differs);
        // The reconnect asks the new simulator only for its identity and its configuration.
        // Nothing is written to it.
        EXPECT_EQ(second.Requests(), (Texts{"05 04 0A", "63 00 0A"}));
        fCOM_Disconnect();
    }
    std::filesystem::remove_all(dir);
}

TEST_F(ConnectionTest, AConfigurationWrittenBeforeTheLossIsNotCalledDifferent)
{
    const auto dir = std::filesystem::temp_directory_path() / ("kesta-written-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string written = (dir / "written.svt").string();
    SimProcess first;
    Connect(first);
    ASSERT_TRUE(Logged("Open COM"));
    SetCtrlVal(apData_pmain, MAIN_CRUISE_SPEED1, "60");
    Commit(onWriteProgram);
    ASSERT_TRUE(Logged("ACK"));
    // What the controller now holds, for the one that comes back.
    ASSERT_EQ(CFG_SaveSVT(written.c_str()), 1);
    first.Kill();
    ASSERT_TRUE(Logged("COM port lost"));
    SimProcess second;
    ASSERT_TRUE(Replug(second, first, {"--config", QString::fromStdString(written)}));
    ASSERT_TRUE(Logged("Reconnected to COM1 (" + first.link + ")"));
    ASSERT_TRUE(RunUntil([] { return bComConnected == 1; }));
    // No line may call this configuration different.
    for (const std::string& line : LogTexts()) EXPECT_EQ(line.find("differs"), std::string::npos) << line;
    std::filesystem::remove_all(dir);
}

TEST_F(ConnectionTest, AnAdapterBackUnderAnotherPathIsFoundByItsSerialNumber)
{
    SimProcess first;
    ASSERT_TRUE(first.Start());
    // The device list reports the simulator's path under serial number S1.
    SetFakeDevices({{first.device, "FT232R USB UART", "FTDI", "S1"}});
    ComSetDeviceLister(ListFakeDevices);
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, 0);
    fCOM_Init();
    ASSERT_TRUE(Listed(first.device + " \u2014 FT232R USB UART (FTDI)"));
    Pick(first.device);
    // The field was empty, so picking the device gives it COM1.
    ASSERT_EQ(Value(apData_pmain, MAIN_COM_PORT), 1);
    CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
    ASSERT_TRUE(Logged("Open COM"));

    // Plugged into another socket: another path, the same serial number. (The second
    // simulator starts first, so that the system cannot give it the same path again.)
    SimProcess second;
    // While the first simulator still runs, the second is certain to get another path. The loss
    // must then be resolved by the serial number, not by the path.
    ASSERT_TRUE(second.Start());
    ASSERT_NE(second.device, first.device);
    SetFakeDevices({{second.device, "FT232R USB UART", "FTDI", "S1"}});
    first.Kill();
    ASSERT_TRUE(Logged("COM port lost"));
    EXPECT_TRUE(Logged("Reconnected to COM1 (" + second.device + ")"));
    EXPECT_TRUE(RunUntil([] { return bComConnected == 1; }));
}

TEST_F(ConnectionTest, AnotherControllerAfterAReplugIsReportedNotAdopted)
{
    SimProcess first;
    ASSERT_NO_FATAL_FAILURE(ConnectEditAndPull(first));
    SimProcess second;
    ASSERT_TRUE(Replug(second, first, {"--version", "F17SIMb1"}));
    // The version reported on the replug differs from the one connected. The application reports
    // it and closes the port.
    ASSERT_TRUE(LoggedContaining("another controller answered (F17SIMb1, was F18SIMa1)"));
    EXPECT_TRUE(RunUntil([] { return RS232Data.isOpen == 0; }));
    EXPECT_EQ(bComConnected, 0);
    // The layout stays the one of F18, the controller last connected, and the panel keeps both its
    // text and the edit.
    EXPECT_EQ(MSGData.swVersion, 18) << "the layout of the controller last connected stays";
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_SW_VERSION), "F18SIMa1");
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_CRUISE_SPEED1), "70");
    // And it is not taken up later on its own.
    ProcessEventsFor(1500);
    EXPECT_EQ(RS232Data.isOpen, 0);
}

TEST_F(ConnectionTest, DisconnectStopsWatchingForTheLostDevice)
{
    SimProcess first;
    ASSERT_NO_FATAL_FAILURE(ConnectEditAndPull(first));
    // Stops the wait for the lost device, so a device appearing on the link afterwards must not be
    // opened or sent anything.
    fCOM_ForgetLostPort();
    SimProcess second;
    ASSERT_TRUE(Replug(second, first));
    ProcessEventsFor(1500);
    EXPECT_EQ(RS232Data.isOpen, 0);
    EXPECT_TRUE(second.Requests().empty());
}

// ---- the Diagnostics panel after the link is lost or closed ----------------------------------------

int DiagValue(int control)
{
    // Starts at -1, so a control that could not be read does not pass as 0.
    int v = -1;
    GetCtrlVal(apData_pdiag, control, v);
    return v;
}

TEST_F(ConnectionTest, TheDiagnosticsPanelGoesStaleOnALossAndStreamsAgainAfterTheReconnect)
{
    SimProcess first;
    Connect(first);
    ASSERT_TRUE(Logged("Open COM"));
    // Opens the Diagnostics panel, and onDebug starts the stream. The data lamp lighting shows
    // that records arrive.
    CommitCtrl(apData_pmain, MAIN_ONLINE_4);
    onDebug(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_TRUE(RunUntil([] { return DiagValue(DIAG_DATA_LED) == 1; }));
    EXPECT_EQ(Dimmed(apData_pdiag, DIAG_SPEED), 0);

    first.Kill();
    ASSERT_TRUE(Logged("COM port lost"));
    // On the loss, the lamp goes out and the readings are dimmed at once.
    EXPECT_EQ(DiagValue(DIAG_DATA_LED), 0);
    for (ControlId c : {DIAG_SPEED, DIAG_PEDAL, DIAG_FAULT_TEXT, DIAG_LED_16_0})
        EXPECT_EQ(Dimmed(apData_pdiag, c), 1) << c;

    SimProcess second;
    ASSERT_TRUE(Replug(second, first));
    ASSERT_TRUE(RunUntil([] { return bComConnected == 1; }));
    EXPECT_EQ(Dimmed(apData_pdiag, DIAG_SPEED), 0);
    // After the reconnect, the stream has to be requested again. This polls the new simulator's
    // requests until that request appears.
    EXPECT_TRUE(RunUntil([&] {
        for (const std::string& r : second.Requests())
            if (r == "05 01 0A") return true;
        return false;
    })) << "the stream is asked for again";
    EXPECT_TRUE(RunUntil([] { return DiagValue(DIAG_DATA_LED) == 1; }));
    // Closes the panel so that no stream is left running for the teardown.
    onCloseDiag(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
}

TEST_F(ConnectionTest, ClosingTheLinkGreysTheDiagnosticsPanel)
{
    Connect();
    ASSERT_TRUE(Logged("Open COM"));
    CommitCtrl(apData_pmain, MAIN_ONLINE_4);
    onDebug(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_TRUE(RunUntil([] { return DiagValue(DIAG_DATA_LED) == 1; }));
    // Disconnecting from the main panel also greys the open Diagnostics panel.
    CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
    EXPECT_EQ(DiagValue(DIAG_DATA_LED), 0);
    EXPECT_EQ(Dimmed(apData_pdiag, DIAG_SPEED), 1);
    onCloseDiag(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
}

TEST_F(ConnectionTest, ARecordAfterTheDiagnosticsPanelClosedLightsNoLamp)
{
    CommitCtrl(apData_pmain, MAIN_ONLINE_4);
    onCloseDiag(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
    // The controller's last record, still on its way.
    Bytes record(1 + 28, 0x01);
    record[0] = 0x06;
    record.push_back(0x0A);
    for (std::uint8_t b : record) RS232_PutRxChar(b);
    MSG_Handler();
    EXPECT_EQ(DiagValue(DIAG_DATA_LED), 0) << "closed panel";
    // Opening the panel again must not show a lamp that the earlier record would have lit.
    CommitCtrl(apData_pmain, MAIN_ONLINE_4);
    EXPECT_EQ(DiagValue(DIAG_DATA_LED), 0) << "next opening";
    onCloseDiag(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
}

// ---- the real program ---------------------------------------------------------------------------

namespace fs = std::filesystem;

// Runs the real program on a script, with its settings in config.
ProgramRun RunScript(const fs::path& dir, const fs::path& config, const std::string& script,
                     const std::vector<std::string>& prefix = {})
{
    // The script is written to the run directory. XDG_CONFIG_HOME points at config, so the
    // program's settings go there.
    std::ofstream(dir / "script.txt") << script;
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::vector<std::string> args = prefix;
    const std::string program = BuildDir() + "/KestaService";
    // With a prefix, its first word becomes the program to run, and its other words, then
    // KestaService, then the script options become its arguments. For example {"setpriv",
    // "--reuid=65534", ...} runs setpriv with "--reuid=65534", ..., the path of KestaService,
    // "--script" and the script's path.
    if (!prefix.empty()) args.push_back(program);
    args.insert(args.end(), {"--script", (dir / "script.txt").string()});
    const ProgramRun run =
        RunProgram(prefix.empty() ? program : prefix.front(),
                   std::vector<std::string>(args.begin() + (prefix.empty() ? 0 : 1), args.end()), dir);
    // Points the settings back at the test's own directory, whatever the run returned.
    setenv("XDG_CONFIG_HOME", TestSettingsDir().c_str(), 1);
    return run;
}

// The value of the device list's item whose label is label, from a dump of the panels.
int ItemValue(const fs::path& dump, const std::string& label)
{
    // The dump holds the ring's labels and values in two arrays in the same order. The index of
    // the matching label picks the value, and -1 means the label is absent.
    const QJsonObject ring =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(dump)))["controls"]["MAIN_PORT_DEVICE"].toObject();
    const QJsonArray items = ring["items"].toArray();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].toString().toStdString() == label) return ring["values"].toArray()[i].toInt();
    return -1;
}

TEST(RealProgram, ADevicePickedOnceIsConnectedOnTheNextRun)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start());
    const fs::path dir = FreshDir("assign");
    const fs::path config = dir / "config";

    // First run: the simulator's device is listed (named by a variable) and picked.
    setenv("KESTA_COM7", sim.device.c_str(), 1);
    // With nothing saved yet, the field starts at the number the variable names.
    ProgramRun run = RunScript(dir, config, "expect MAIN_COM_PORT 7\ndump list.json\nquit\n");
    // First run: with nothing saved, the field starts at 7 from the variable. The dump gives the
    // value of the simulator's ring item.
    ASSERT_EQ(run.status, 0) << run.err;
    const int item = ItemValue(dir / "list.json", sim.device);
    ASSERT_GE(item, 0) << ReadText(dir / "list.json");
    // Second run: the field is emptied and that item is committed, which gives the device COM1.
    run = RunScript(dir, config,
                    "set MAIN_COM_PORT 0\nset MAIN_PORT_DEVICE " + std::to_string(item) +
                        "\ncommit MAIN_PORT_DEVICE\nexpect MAIN_COM_PORT 1\nquit\n");
    ASSERT_EQ(run.status, 0) << run.err;
    unsetenv("KESTA_COM7");
    const std::string saved = ReadText(config / "KestaService" / "KestaService.conf");
    // The assignment has to be in the saved settings for a later run, which no longer has the
    // variable, to find the device.
    EXPECT_NE(saved.find("device=" + sim.device), std::string::npos) << saved;

    // Second run, without the variable: the number and its device come back; Connect is all.
    run = RunScript(dir, config, "expect MAIN_COM_PORT 1\ncommit MAIN_CONNECT_BUTTON\nwait-log Open COM 10000\nquit\n");
    // Third run: COM1 and its device come back from the settings alone. Pressing Connect is enough
    // for the simulator to receive requests.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(sim.Requests().empty());
    fs::remove_all(dir);
}

TEST(RealProgram, EachFailureReasonEndToEnd)
{
    const fs::path dir = FreshDir("reasons");
    const fs::path file = dir / "settings.svt";
    std::ofstream(file) << "not a port";
    PtyPair held;
    PtyPair forbidden;
    ASSERT_TRUE(held.ok() && forbidden.ok());
    // Another program holds this one: the test itself, through the serial driver.
    StartTestApplication();
    // Opens the held pseudo-terminal through the driver, so the program is refused it as in use by
    // another program.
    ASSERT_EQ(OpenComConfig(kHighestComPort, held.device.c_str(), 19200, 0, 8, 1, 512, 512), 0);
    // Read and write for the owner only, so a different user is denied.
    ASSERT_EQ(chmod(forbidden.device.c_str(), 0600), 0);
    // As root the permission check needs an unprivileged user to run the program.
    const bool root = geteuid() == 0;
    // When the test runs as root, the program is run as user and group 65534 with no extra groups,
    // so the permission check can fail.
    const std::vector<std::string> unprivileged = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

    struct Case {
        const char* name;
        std::string device;
        std::vector<std::string> prefix;
        std::string reason;
    };
    const Case cases[] = {
        {"missing path", (dir / "ttyUSB9").string(), {}, "no such device; plug the adapter in"},
        {"regular file", file.string(), {}, "not a serial port; pick the adapter"},
        {"held by another program", held.device, {}, "in use by another program; close that program"},
        {"forbidden", forbidden.device, root ? unprivileged : std::vector<std::string>{},
         "permission denied; add the user to the group that owns the device ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("KESTA_COM1", c.device.c_str(), 1);
        // Each run waits up to 3000 for the reason, then checks the plain failure line. The run
        // must end with status 0 for both waits to have passed.
        const ProgramRun run = RunScript(dir, dir / "config",
                                         "set MAIN_COM_PORT 1\ncommit MAIN_CONNECT_BUTTON\nwait-log COM1 (" + c.device +
                                             "): " + c.reason + " 3000\nwait-log fail to open COM port 0\nquit\n",
                                         c.prefix);
        EXPECT_EQ(run.status, 0) << run.err;
    }
    unsetenv("KESTA_COM1");
    CloseCom(kHighestComPort);
    fs::remove_all(dir);
}

}  // namespace
