// Start-up and shutdown of the real program, and the About panel.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/KestaService.h"
#include "app/funAbout.h"
#include "link/uRS232Link.h"
#include "protocol/mMessage.h"
#include "tests/support/kesta_panels.h"
#include "tests/support/pty_pair.h"
#include "tests/support/run_program.h"
#include "tests/support/run_until.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kWelcomeLine = "popup: Welcome: Please connect with product \\n before opening com port\n";

// The real resource with one panel taken out.
std::string ResourceWithout(int panelId)
{
    QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(BuildDir() + "/KestaService.uir")))
                           .object();
    QJsonArray kept;
    for (const QJsonValue& p : root["panels"].toArray())
        if (p.toObject()["id"].toInt() != panelId) kept.append(p);
    root["panels"] = kept;
    return QJsonDocument(root).toJson().toStdString();
}

TEST(Startup, ExitStatusAndWhatIsShown)
{
    const std::string full = ReadText(BuildDir() + "/KestaService.uir");
    ASSERT_FALSE(full.empty());
    const struct {
        const char* what;
        std::function<std::string()> resource;  // nullptr: no resource file at all
        int status;
        bool welcomed;
    } rows[] = {
        {"no resource", nullptr, 255, false},
        {"malformed resource", [] { return std::string("{\"panels\": [{\"id\": 3,"); }, 255, false},
        {"no About panel", [] { return ResourceWithout(PANEL_ABOUT); }, 255, false},
        {"no Diagnostics panel", [] { return ResourceWithout(PANEL_DIAG); }, 255, false},
        {"no main panel", [] { return ResourceWithout(PANEL_MAIN); }, 255, false},
        {"whole resource", [&] { return full; }, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path dir = FreshDir("startup");
        fs::copy_file(BuildDir() + "/KestaService", dir / "KestaService");
        if (row.resource) std::ofstream(dir / "KestaService.uir") << row.resource();
        std::ofstream(dir / "quit.txt") << "quit\n";
        const ProgramRun run = RunProgram(dir / "KestaService", {"--script", "quit.txt"}, dir);
        EXPECT_EQ(run.status, row.status) << run.err;
        EXPECT_EQ(run.out, row.welcomed ? kWelcomeLine : "");
        fs::remove_all(dir);
    }
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartKestaPanels();
        ResetTextBox(apData_pabout, ABOUT_TEXT, "");
        HidePanel(apData_pabout);
    }
    void TearDown() override
    {
        RS232_Close();
        HidePanel(apData_pabout);
        ClearPopupAnswerer();
    }
};

TEST_F(ShellTest, ExitEndsTheLoopAndClosesAnOpenPort)
{
    int exitPanel = 0, exitButton = 0;
    ASSERT_EQ(FindCtrlByName("MAIN_BTN_EXIT", &exitPanel, &exitButton), 0);

    CommitCtrl(exitPanel, exitButton);
    EXPECT_EQ(RunUserInterface(), 0) << "with the port closed the loop just ends";

    PtyPair pty;
    ASSERT_FALSE(pty.device.empty());
    setenv("KESTA_COM9", pty.device.c_str(), 1);
    RS232Data.port = 9;
    RS232_Open();
    ASSERT_EQ(RS232Data.isOpen, 1);
    CommitCtrl(exitPanel, exitButton);
    EXPECT_EQ(RS232Data.isOpen, 0);
    EXPECT_EQ(RunUserInterface(), 0);
    unsetenv("KESTA_COM9");
}

TEST_F(ShellTest, AboutCallbacksActOnCommitOnly)
{
    const auto lines = [] {
        int n = 0;
        GetNumTextBoxLines(apData_pabout, ABOUT_TEXT, &n);
        return n;
    };
    const auto shown = [] {
        int v = 0;
        GetPanelAttribute(apData_pabout, ATTR_PANEL_VISIBLE, v);
        return v;
    };
    for (const int event : {EVENT_GOT_FOCUS, EVENT_LOST_FOCUS, EVENT_VAL_CHANGED, EVENT_TIMER_TICK}) {
        onAbout(apData_pmain, 0, event, nullptr, 0, 0);
        onAboutChange(apData_pabout, 0, event, nullptr, 0, 0);
        EXPECT_EQ(shown(), 0) << event;
        EXPECT_EQ(lines(), 0) << event;
    }
    onAbout(apData_pmain, 0, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(shown(), 1);
    onAboutChange(apData_pabout, 0, EVENT_COMMIT, nullptr, 0, 0);
    onAboutChange(apData_pabout, 0, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(lines(), 2) << "the text replaces what the box held";
    std::string first;
    GetTextBoxLine(apData_pabout, ABOUT_TEXT, 0, first);
    EXPECT_EQ(first, "KestaService");
    onCloseAbout(apData_pabout, 0, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(shown(), 0);
}

TEST_F(ShellTest, TimerSlowsOnAQuietLineAndHurriesWhenTheLineIsUsed)
{
    const auto interval = [] {
        int ms = 0;
        GetCtrlAttribute(apData_pmain, MAIN_TIMER, ATTR_INTERVAL, ms);
        return ms;
    };
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    setenv("KESTA_COM9", pty.device.c_str(), 1);
    RS232Data.port = 9;
    RS232_Open();
    ASSERT_EQ(RS232Data.isOpen, 1);
    MSG_Send_get_SW_version();
    const int busy = interval();
    const auto tickUntilQuiet = [&] {
        int ticks = 0;
        for (; interval() == busy && ticks < 1000; ++ticks) onTimer(apData_pmain, MAIN_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
        return ticks;
    };

    const int ticks = tickUntilQuiet();
    EXPECT_GT(interval(), busy) << "nothing came for a while";
    EXPECT_GE(ticks * busy, 1000) << "not before a second's worth of ticks";
    MSG_Send_get_SW_version();
    EXPECT_EQ(interval(), busy) << "a request hurries the timer before its answer can arrive";

    tickUntilQuiet();
    pty.Write({0x7E, 0x0A});  // a line with no handler: only its arrival matters
    EXPECT_TRUE(RunUntil([&] { return interval() == busy; })) << "a line that arrives hurries the timer";

    RS232_Close();
    RS232_ClearRxBuf();
    unsetenv("KESTA_COM9");
}

TEST_F(ShellTest, WelcomeTextIsExact)
{
    std::string seen;
    SetPopupAnswerer({[&](std::string_view title, std::string_view text) {
                          seen = std::string(title) + "|" + std::string(text);
                      },
                      nullptr, nullptr});
    fUTI_Helper();
    EXPECT_EQ(seen, "Welcome|Please connect with product \n before opening com port");
}

}  // namespace
