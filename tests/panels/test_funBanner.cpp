// The status banner, and a file on the panel against the controller: the file's values kept
// and written, the file's port, the product checked at file open, dimming by product.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link/uRS232Link.h"
#include "model/config.h"
#include "model/records.h"
#include "panels/funBanner.h"
#include "panels/funCOM.h"
#include "panels/funConfigure.h"
#include "panels/funFile.h"
#include "panels/funProgram.h"
#include "panels/funUtility.h"
#include "protocol/mMessage.h"
#include "protocol/session.h"
#include "serial/comports.h"
#include "tests/panels/panel_state.h"
#include "tests/support/com_scan.h"
#include "tests/support/run_until.h"
#include "tests/support/sim_process.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

namespace fs = std::filesystem;

// Calls the callback directly with EVENT_COMMIT for control 0 of the main panel, without looking
// up a control.
void Commit(CtrlCallbackPtr callback) { callback(apData_pmain, 0, EVENT_COMMIT, nullptr, 0, 0); }

// Polls through RunUntil, for lines that appear only after link traffic; LoggedNow below checks
// the log once, for lines written during the call itself.
bool Logged(const std::string& text)
{
    return RunUntil([&] {
        for (const std::string& t : LogTexts())
            if (t == text) return true;
        return false;
    });
}

bool LoggedNow(const std::string& text)
{
    for (const std::string& t : LogTexts())
        if (t == text) return true;
    return false;
}

// Used as the device lister, so scans list no real serial device and ports come only from the
// KESTA_COMn variables these tests set.
std::vector<ComDevice> NoDevices() { return {}; }

class BannerTest : public PanelTest {
protected:
    void SetUp() override
    {
        // Base setup first: it loads the panels and installs a yes-answerer, which Answer then
        // replaces with the recording one.
        PanelTest::SetUp();
        ComForgetAssignments();
        ComSetDeviceLister(NoDevices);
        // The connection is reset after the panels load, so each test starts disconnected with an
        // empty log and COM1 chosen.
        ResetConnection();
        SetCtrlVal(apData_pmain, MAIN_COM_PORT, 1);
        // The directory name includes the process id, so test processes running at the same time
        // do not share files.
        dir_ = fs::temp_directory_path() / ("kesta-banner-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        Answer(true);
    }
    void TearDown() override
    {
        // The link is closed before the simulator stops. ResetConnection closes no port itself.
        if (RS232Data.isOpen) fCOM_Disconnect();
        sim_.Stop();
        ResetConnection();
        for (int n = 1; n <= 9; ++n) unsetenv(("KESTA_COM" + std::to_string(n)).c_str());
        // Device scans started by connects must finish before the lister is removed.
        EXPECT_TRUE(SettleDeviceScans());
        ComSetDeviceLister(nullptr);
        ComForgetAssignments();
        std::error_code ec;
        // Takes an error_code, so a failed cleanup does not throw out of TearDown.
        fs::remove_all(dir_, ec);
    }
    // Questions get answer; the file popup gives chosen_; every popup is kept.
    void Answer(bool answer)
    {
        PopupAnswerer a;
        // Each question and message is recorded as "title: text", so tests can count them and
        // search their wording.
        a.confirm = [this, answer](std::string_view title, std::string_view text, bool) {
            questions_.push_back(std::string(title) + ": " + std::string(text));
            return answer;
        };
        a.message = [this](std::string_view title, std::string_view text) {
            messages_.push_back(std::string(title) + ": " + std::string(text));
        };
        // The file popup ignores its arguments and returns whatever Open put in chosen_.
        a.files = [this](std::string_view, bool) { return chosen_; };
        SetPopupAnswerer(a);
    }
    void Connect(const QStringList& options = {})
    {
        // Clearing first means Logged("Open COM") can only match this connection's line.
        ClearLog();
        ASSERT_TRUE(sim_.Start(options));
        // The simulator's link path is published as COM1, the port chosen in SetUp.
        setenv("KESTA_COM1", sim_.link.c_str(), 1);
        CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
        ASSERT_TRUE(Logged("Open COM"));
    }
    // Saves the panel, with cruise speed 1 at kmh, as a settings file; the panel keeps it.
    std::string SaveWithCruise1(const std::string& name, const char* kmh)
    {
        SetCtrlVal(apData_pmain, MAIN_CRUISE_SPEED1, kmh);
        const std::string path = (dir_ / name).string();
        EXPECT_EQ(CFG_SaveSVT(path.c_str()), 1);
        return path;
    }
    void Open(const std::string& path)
    {
        // chosen_ must be set before the commit, because the file popup reads it during
        // onOpenFile.
        chosen_ = {path};
        Commit(onOpenFile);
    }
    static std::string Title()
    {
        std::string title;
        GetPanelAttribute(apData_pmain, ATTR_TITLE, title);
        return title;
    }

    SimProcess sim_;
    fs::path dir_;
    std::vector<std::string> chosen_;
    std::vector<std::string> questions_;
    std::vector<std::string> messages_;
};

// Cruise speed 1 in the write frame the simulator received last, in km/h x 227.5.
int WrittenCruise1(const std::vector<std::string>& requests)
{
    // Requests are read newest first, each as whitespace-separated hex bytes. A write frame is 90
    // bytes long and starts with 0x62. Cruise 1 is the big-endian pair at payload offsets 22 and
    // 23; for 70 km/h, 70 x 227.5 = 15925 = 0x3E35. The function returns -1 if there is no such
    // frame.
    for (auto r = requests.rbegin(); r != requests.rend(); ++r) {
        std::istringstream in(*r);
        std::vector<unsigned> bytes;
        for (unsigned v = 0; in >> std::hex >> v;) bytes.push_back(v);
        if (bytes.size() == 90 && bytes[0] == 0x62) return static_cast<int>((bytes[1 + 22] << 8) | bytes[1 + 23]);
    }
    return -1;
}

TEST_F(BannerTest, TheBannerFollowsConnectFileOpenAndAVerifiedWrite)
{
    EXPECT_EQ(fBAN_State().connection, "Not connected");
    Connect();
    const std::string connection = fBAN_State().connection;
    // rfind at position 0 is a starts-with test: product, version and port, followed by more text.
    EXPECT_EQ(connection.rfind("VarnoDR \u00B7 F18SIMa1 \u00B7 COM1 ", 0), 0u) << connection;
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_STATUS_CONNECTION), connection);
    EXPECT_EQ(fBAN_State().outcome.tone, OutcomeTone::None);

    const std::string file = SaveWithCruise1("sixty.svt", "60");
    Open(file);
    EXPECT_EQ(fBAN_State().outcome.text, "File sixty.svt loaded; not yet written");
    EXPECT_EQ(fBAN_State().outcome.tone, OutcomeTone::Info);
    int tone = -1;
    GetCtrlAttribute(apData_pmain, MAIN_STATUS_BANNER, ATTR_BANNER_TONE, tone);
    EXPECT_EQ(tone, VAL_TONE_INFO);

    Commit(onWriteProgram);
    // The write completes over the link, so the test waits until the outcome turns Good.
    ASSERT_TRUE(RunUntil([] { return fBAN_State().outcome.tone == OutcomeTone::Good; }));
    EXPECT_EQ(fBAN_State().outcome.text, "Written and verified: 1 change");
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_STATUS_BANNER), "Written and verified: 1 change");

    // Committing the connect button while connected disconnects.
    CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
    EXPECT_EQ(fBAN_State().connection, "Not connected");
    EXPECT_EQ(fBAN_State().outcome.text, "Written and verified: 1 change") << "the last outcome stays";
}

TEST_F(BannerTest, AFileOpenedBeforeConnectIsKeptOrReplacedAsTheOperatorAnswers)
{
    // The simulator's configuration (cruise 1 at 50 km/h) with cruise 1 at 70.
    Connect();
    const std::string file = SaveWithCruise1("seventy.svt", "70");
    fCOM_Disconnect();
    sim_.Stop();
    struct Case {
        const char* name;
        bool keep;
        const char* panelAfterConnect;
        int written;  // cruise 1 sent by Write, km/h x 227.5
    };
    // 15925 is 70 x 227.5. With -1, no write is made in that case.
    const Case cases[] = {
        {"keep the file's values", true, "70", 15925},
        {"show the controller's", false, "50", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(file);
        // The answer is set after Open, because the question is asked at connect, not at open.
        Answer(c.keep);
        questions_.clear();
        Connect();
        // Connecting with a file open asks the file-versus-controller question only, not the edit
        // guard's question as well.
        ASSERT_EQ(questions_.size(), 1u) << "one question, not the edit guard's as well";
        EXPECT_NE(questions_[0].find("Cruise 1 (km/hr): file 70, controller 50"), std::string::npos) << questions_[0];
        EXPECT_EQ(CtrlText(apData_pmain, MAIN_CRUISE_SPEED1), c.panelAfterConnect);
        if (c.keep) {
            EXPECT_TRUE(LoggedNow("Kept the file's values on the panel: Write sends them"));
            EXPECT_EQ(Title(), "*seventy.svt - KestaService");
            EXPECT_EQ(fBAN_State().outcome.tone, OutcomeTone::Warning);
            EXPECT_EQ(fBAN_State().outcome.details,
                      std::vector<std::string>{"Cruise 1 (km/hr): file 70, controller 50"});
            // Read asks again, once, and keeping leaves the panel as it is.
            questions_.clear();
            Commit(onReadProgram);
            ASSERT_TRUE(Logged("Get configure OK"));
            EXPECT_EQ(questions_.size(), 1u);
            EXPECT_EQ(CtrlText(apData_pmain, MAIN_CRUISE_SPEED1), "70");
            // Yes also answers any question Write asks.
            Answer(true);
            Commit(onWriteProgram);
            // Waits for the controller's acknowledgement, so the write frame is in the simulator's
            // requests before they are read.
            ASSERT_TRUE(Logged("ACK"));
            EXPECT_EQ(WrittenCruise1(sim_.Requests()), c.written) << "the file's value reached the controller";
        } else {
            EXPECT_EQ(Title(), "KestaService");
            EXPECT_EQ(fBAN_State().outcome.tone, OutcomeTone::None);
        }
        // Each case ends disconnected, with the simulator stopped and an empty log, so the next
        // case connects afresh and its Logged checks see only its own lines.
        fCOM_Disconnect();
        sim_.Stop();
        ClearLog();
    }
}

TEST_F(BannerTest, TheFilesPortIsTakenOnlyWhereAnAdapterIsAndNeverWhileConnected)
{
    const std::string adapter = (dir_ / "adapter").string();
    {
        // An empty file whose path stands for the COM7 adapter once KESTA_COM7 points at it.
        std::ofstream(adapter) << "";
    }
    struct Case {
        const char* name;
        bool open;
        bool adapterForSeven;
        int portAfter;
        const char* line;  // "" for none
    };
    const Case cases[] = {
        {"closed, an adapter", false, true, 7, ""},
        {"closed, no adapter", false, false, 1, "The file's port COM7 has no adapter here; COM1 stays chosen"},
        {"open", true, true, 1, "The file's port COM7 is not taken while connected; COM1 stays chosen"},
    };
    // The file is saved with port 7, so loading it offers COM7.
    RS232Data.port = 7;
    const std::string file = (dir_ / "com7.svt").string();
    ASSERT_EQ(CFG_SaveSVT(file.c_str()), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        RS232Data.port = 1;
        // Only the open flag is set, with no real link. It is cleared again at once, so TearDown
        // does not try to disconnect.
        RS232Data.isOpen = c.open ? 1 : 0;
        if (c.adapterForSeven)
            setenv("KESTA_COM7", adapter.c_str(), 1);
        else
            unsetenv("KESTA_COM7");
        EXPECT_EQ(CFG_LoadFile(file.c_str()), 1);
        RS232Data.isOpen = 0;
        EXPECT_EQ(RS232Data.port, c.portAfter);
        // An empty line in the table means the load must log nothing.
        if (*c.line) {
            EXPECT_TRUE(LoggedNow(c.line));
        } else {
            EXPECT_TRUE(LogTexts().empty());
        }
    }
    // Saving keeps writing the port the link uses.
    RS232Data.port = 3;
    const std::string saved = (dir_ / "com3.svt").string();
    ASSERT_EQ(CFG_SaveSVT(saved.c_str()), 1);
    Config read;
    FilePort port;
    // Reads the file back without applying it, to see which port was stored.
    ASSERT_EQ(CFG_ReadFile(saved.c_str(), read, &port), 1);
    EXPECT_EQ(port.port, 3);
}

TEST_F(BannerTest, AFileThatDoesNotSuitTheConnectedProductIsOpenedOnlyOnYes)
{
    // A settings file of the new layout for a controller of the old one.
    Connect({"--version", "F17SIMa1"});
    const std::string file = SaveWithCruise1("new-layout.svt", "90");
    // The panel is set to something other than the file's 90, so the control shows whether the
    // file was loaded.
    SetCtrlVal(apData_pmain, MAIN_CRUISE_SPEED1, "50");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        Answer(yes);
        questions_.clear();
        messages_.clear();
        Open(file);
        ASSERT_EQ(questions_.size(), 1u);
        EXPECT_NE(questions_[0].find("Open anyway?"), std::string::npos) << questions_[0];
        EXPECT_TRUE(messages_.empty()) << "declining is no failure to report";
        EXPECT_EQ(CtrlText(apData_pmain, MAIN_CRUISE_SPEED1), yes ? "90" : "50");
    }
}

TEST_F(BannerTest, TheConnectedProductDimsWhatItLacks)
{
    // All feature flags in the records are switched on, so only the product letter decides what is
    // dimmed.
    objSPDLMT.cruiseFeature = 1;
    objSPDLMT.limitFeature = 1;
    objCAN.canPresent = 1;
    objCAN.speedLimiterOn = 1;
    struct Case {
        const char* name;
        std::uint8_t letter;      // 0: not connected
        bool cruise, limit, can;  // usable
    };
    const Case cases[] = {
        {"not connected", 0, true, true, true},
        {"Varno: cruise and limit", 'A', true, true, false},
        {"VarnoC: all", 'F', true, true, true},
        {"Ludra: limit only", 'S', false, true, false},
        {"LudraC: limit and CAN", 'H', false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A first byte of 0 means no product; the session events are then skipped and the test
        // runs disconnected.
        MSGData = MsgRecord{c.letter, 18, 'a'};
        SES_Reset();
        if (c.letter) {
            // The session is driven through its connect steps without any link traffic.
            for (const SessionEvent e : {SessionEvent::Open, SessionEvent::VersionAsked, SessionEvent::VersionAnswered,
                                         SessionEvent::Completed})
                SES_On(e);
            ASSERT_TRUE(SES_Connected());
        }
        fUTI_UpdateDimmed();
        for (const ControlId control : {MAIN_CRUISE_SPEED1, MAIN_CRUISE_SPEED2, MAIN_CRUISE_SPEED3})
            EXPECT_EQ(Dimmed(apData_pmain, control), c.cruise ? 0 : 1) << "cruise control " << control;
        for (const ControlId control : {MAIN_LIMIT_SPEED_B, MAIN_LIMIT_SPEED_C, MAIN_LIMIT_SPEED_D})
            EXPECT_EQ(Dimmed(apData_pmain, control), c.limit ? 0 : 1) << "limit control " << control;
        for (const ControlId control : {MAIN_CAN_LIST, MAIN_CAN_CHOICE, MAIN_CAN1_ENABLE, MAIN_CAN4_ENABLE})
            EXPECT_EQ(Dimmed(apData_pmain, control), c.can ? 0 : 1) << "CAN control " << control;
    }
    // Resets the session, so later tests do not start connected.
    SES_Reset();
}

}  // namespace
