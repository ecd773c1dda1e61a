// Start-up and shutdown of the real program, and the About panel.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QTest>
#include <QWidget>

#include <sys/stat.h>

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
#include "toolkit/registry.h"
#include "toolkit/userint.h"

namespace fs = std::filesystem;

namespace {

// The exact stdout line a scripted run prints for the welcome popup: the popup's newline appears
// as the two characters backslash and n, as compared with WelcomeTextIsExact below.
constexpr const char* kWelcomeLine = "popup: Welcome: Please connect with product \\n before opening com port\n";

// The real resource with one panel taken out.
std::string ResourceWithout(int panelId)
{
    QJsonObject root =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(BuildDir() + "/KestaService.uir"))).object();
    QJsonArray kept;
    for (const QJsonValue& p : root["panels"].toArray())
        if (p.toObject()["id"].toInt() != panelId) kept.append(p);
    root["panels"] = kept;
    return QJsonDocument(root).toJson().toStdString();
}

// The real resource with the first control named name changed by edit.
std::string ResourceWithControl(const char* name, const std::function<void(QJsonObject&)>& edit)
{
    QJsonObject root =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(BuildDir() + "/KestaService.uir"))).object();
    QJsonArray panels = root["panels"].toArray();
    for (qsizetype p = 0; p < panels.size(); ++p) {
        QJsonObject panel = panels[p].toObject();
        QJsonArray controls = panel["controls"].toArray();
        for (qsizetype c = 0; c < controls.size(); ++c) {
            QJsonObject control = controls[c].toObject();
            if (control["name"].toString() != name) continue;
            edit(control);
            controls[c] = control;
            panel["controls"] = controls;
            panels[p] = panel;
            root["panels"] = panels;
            return QJsonDocument(root).toJson().toStdString();
        }
    }
    return {};
}

// The real resource with the main panel's width set.
std::string ResourceWithMainWidth(int width)
{
    QJsonObject root =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(BuildDir() + "/KestaService.uir"))).object();
    QJsonArray panels = root["panels"].toArray();
    for (qsizetype p = 0; p < panels.size(); ++p) {
        QJsonObject panel = panels[p].toObject();
        if (panel["id"].toInt() != PANEL_MAIN) continue;
        panel["width"] = width;
        panels[p] = panel;
    }
    root["panels"] = panels;
    return QJsonDocument(root).toJson().toStdString();
}

// Each row runs a copy of the built program in a fresh folder, with a script that only quits. A
// broken or incomplete resource must give status 255 and no stdout; the whole resource gives 0 and
// the welcome line.
TEST(Startup, ExitStatusAndWhatIsShown)
{
    const std::string full = ReadText(BuildDir() + "/KestaService.uir");
    ASSERT_FALSE(full.empty());
    const struct {
        const char* what;
        std::function<std::string()> resource;  // nullptr: no resource file at all
        int status;
        bool welcomed;
        // The default "" is found in any stderr, so rows without a message check only status and
        // stdout.
        const char* stderrHas = "";
    } rows[] = {
        {"no resource", nullptr, 255, false},
        {"malformed resource", [] { return std::string("{\"panels\": [{\"id\": 3,"); }, 255, false},
        {"no About panel", [] { return ResourceWithout(PANEL_ABOUT); }, 255, false},
        {"no Diagnostics panel", [] { return ResourceWithout(PANEL_DIAG); }, 255, false},
        {"no main panel", [] { return ResourceWithout(PANEL_MAIN); }, 255, false},
        {"main panel 100000 px wide", [] { return ResourceWithMainWidth(100000); }, 255, false,
         "panel 3: \"width\" and \"height\" must be 1 to 10000 px"},
        {"a control 3000000 px high",
         [] {
             return ResourceWithControl("MAIN_MESSAGE_LOG", [](QJsonObject& c) {
                 QJsonArray rect = c["rect"].toArray();
                 // Index 3 of the control's rect is set; the row's name calls it the height.
                 rect[3] = 3000000;
                 c["rect"] = rect;
             });
         },
         255, false, "control MAIN_MESSAGE_LOG: \"rect\" must place"},
        {"timer without its callback",
         [] { return ResourceWithControl("MAIN_TIMER", [](QJsonObject& c) { c.remove("callback"); }); }, 255, false,
         "control MAIN_TIMER: a timer needs a callback"},
        {"a command bound to nothing",
         [] { return ResourceWithControl("MAIN_CONNECT_BUTTON", [](QJsonObject& c) { c.remove("callback"); }); }, 255,
         false, "no control carries the callback \"onOpenCom\""},
        {"whole resource", [&] { return full; }, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path dir = FreshDir("startup");
        // The program is copied so that the resource written beside it is the one it sees.
        fs::copy_file(BuildDir() + "/KestaService", dir / "KestaService");
        // A row without a resource writes no file at all.
        if (row.resource) std::ofstream(dir / "KestaService.uir") << row.resource();
        std::ofstream(dir / "quit.txt") << "quit\n";
        const ProgramRun run = RunProgram(dir / "KestaService", {"--script", "quit.txt"}, dir);
        EXPECT_EQ(run.status, row.status) << run.err;
        // stdout must be exactly the welcome line or empty, so nothing else may be printed.
        EXPECT_EQ(run.out, row.welcomed ? kWelcomeLine : "");
        EXPECT_NE(run.err.find(row.stderrHas), std::string::npos) << run.err;
        fs::remove_all(dir);
    }
}

// Files that are no regular files, paths with blanks, and saves under a file-size limit,
// through the real program and operator scripts. DIR in a script stands for the test's folder.
TEST(Startup, HostileFilesAndFailingSaves)
{
    const struct {
        const char* what;
        std::function<void(const fs::path&)> setUp;
        std::string script;
        bool sizeLimited;  // run under ulimit -f 1 (1024 bytes)
        std::string stdoutHas;
        std::function<void(const fs::path&)> check;
    } rows[] = {
        {"FIFO as default.svt at start-up", [](const fs::path& d) { mkfifo((d / "default.svt").c_str(), 0600); },
         "wait 10\n", false, kWelcomeLine, nullptr},
        {"FIFO chosen in Open file", [](const fs::path& d) { mkfifo((d / "pipe.svt").c_str(), 0600); },
         "file DIR/pipe.svt\npress onOpenFile\n", false,
         "popup: Open File: Open failed\\nDIR/pipe.svt: not a regular file\n", nullptr},
        {"save under a quoted path with blanks", [](const fs::path& d) { fs::create_directory(d / "my files"); },
         "file \"DIR/my files/new settings.svt\"\npress onSaveFile\nwait-log Save finished 5000\n", false, "",
         [](const fs::path& d) { EXPECT_EQ(fs::file_size(d / "my files" / "new settings.svt"), 2050u); }},
        {"save as default beyond the file-size limit", nullptr,
         "press onSaveDefaultFile\nwait-log Save failed -> default.svt: File too large 5000\n", true, "",
         [](const fs::path& d) {
             // After the failed save, no file whose name starts with default.svt may remain,
             // whether partial or left over under a longer name.
             for (const auto& e : fs::directory_iterator(d))
                 EXPECT_FALSE(e.path().filename().string().starts_with("default.svt")) << e.path();
         }},
        {"save under a chosen name beyond the file-size limit", nullptr,
         "file DIR/chosen.svt\npress onSaveFile\nwait-log Save failed -> DIR/chosen.svt: File too large 5000\n", true,
         "popup: Save File: Save failed\n",
         [](const fs::path& d) {
             for (const auto& e : fs::directory_iterator(d))
                 EXPECT_FALSE(e.path().filename().string().starts_with("chosen.svt")) << e.path();
         }},
    };
    // Every DIR in the text is replaced by the row's folder.
    const auto withDir = [](std::string text, const fs::path& d) {
        for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, d.string());
        return text;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path dir = FreshDir("hostile");
        if (row.setUp) row.setUp(dir);
        std::ofstream(dir / "run.txt") << withDir(row.script, dir);
        const std::string program = BuildDir() + "/KestaService";
        // Under sh -c the first argument after the command becomes $0 and the rest $@, so exec
        // runs the program with its own arguments; exec replaces the shell, so the program keeps
        // the 1024-byte limit and its status is the one reported.
        const ProgramRun run =
            row.sizeLimited
                ? RunProgram("/bin/sh", {"-c", "ulimit -f 1 && exec \"$0\" \"$@\"", program, "--script", "run.txt"},
                             dir)
                : RunProgram(program, {"--script", "run.txt"}, dir);
        // Even a save that fails must leave the program running to a normal exit.
        EXPECT_EQ(run.status, 0) << run.err;
        // An empty stdoutHas matches any output.
        EXPECT_NE(run.out.find(withDir(row.stdoutHas, dir)), std::string::npos) << run.out;
        if (row.check) row.check(dir);
        fs::remove_all(dir);
    }
}

// Installed as bin/KestaService and share/kestaservice/KestaService.uir under a prefix: a
// resource beside the program wins, the installed one is found otherwise, and without
// either stderr names both places.
TEST(Startup, PanelResourceBesideTheProgramThenInstalled)
{
    const std::string full = ReadText(BuildDir() + "/KestaService.uir");
    ASSERT_FALSE(full.empty());
    const std::string broken = "{\"panels\": [";
    const struct {
        const char* what;
        const std::string* beside;     // nullptr: none
        const std::string* installed;  // nullptr: none
        int status;
        const char* errHas;  // what stderr must say, if anything
    } rows[] = {
        {"installed only", nullptr, &full, 0, nullptr},
        {"beside only", &full, nullptr, 0, nullptr},
        {"beside first", &broken, &full, 255, "bin/KestaService.uir"},
        {"neither", nullptr, nullptr, 255, "share/kestaservice"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path prefix = FreshDir("prefix");
        fs::create_directories(prefix / "bin");
        fs::create_directories(prefix / "share/kestaservice");
        fs::copy_file(BuildDir() + "/KestaService", prefix / "bin/KestaService");
        if (row.beside) std::ofstream(prefix / "bin/KestaService.uir") << *row.beside;
        if (row.installed) std::ofstream(prefix / "share/kestaservice/KestaService.uir") << *row.installed;
        std::ofstream(prefix / "quit.txt") << "quit\n";
        const ProgramRun run = RunProgram(prefix / "bin/KestaService", {"--script", "quit.txt"}, prefix);
        EXPECT_EQ(run.status, row.status) << run.err;
        if (row.errHas) {
            EXPECT_NE(run.err.find(row.errHas), std::string::npos) << run.err;
        }
        fs::remove_all(prefix);
    }
}

// Shares one set of panels between tests. TearDown undoes what a test may leave: an open link,
// received bytes, KESTA_COM9, a dimmed timer, a shown About panel and a popup answerer.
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
        RS232_ClearRxBuf();
        unsetenv("KESTA_COM9");
        SetCtrlAttribute(apData_pmain, MAIN_TIMER, ATTR_DIMMED, 0);
        HidePanel(apData_pabout);
        ClearPopupAnswerer();
    }
    // Opens the link on COM9, the pseudo-terminal's other end; true when it is open.
    static bool OpenLinkTo(const PtyPair& pty)
    {
        if (!pty.ok()) return false;
        // KESTA_COM9 outranks any saved assignment, so port 9 opens the pseudo-terminal's device.
        setenv("KESTA_COM9", pty.device.c_str(), 1);
        RS232Data.port = 9;
        RS232_Open();
        return RS232Data.isOpen == 1;
    }
};

TEST_F(ShellTest, ExitEndsTheLoopAndClosesAnOpenPort)
{
    int exitPanel = 0, exitButton = 0;
    ASSERT_EQ(FindCtrlByName("MAIN_BTN_EXIT", &exitPanel, &exitButton), 0);

    // A commit with the port closed; the loop that runs afterwards must return 0 at once.
    CommitCtrl(exitPanel, exitButton);
    EXPECT_EQ(RunUserInterface(), 0) << "with the port closed the loop just ends";

    PtyPair pty;
    ASSERT_TRUE(OpenLinkTo(pty));
    // With the port open, the same commit must also close the link before the loop ends.
    CommitCtrl(exitPanel, exitButton);
    EXPECT_EQ(RS232Data.isOpen, 0);
    EXPECT_EQ(RunUserInterface(), 0);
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
    // Focus, value-change and timer events must neither show the About panel nor write its text.
    for (const int event : {EVENT_GOT_FOCUS, EVENT_LOST_FOCUS, EVENT_VAL_CHANGED, EVENT_TIMER_TICK}) {
        onAbout(apData_pmain, 0, event, nullptr, 0, 0);
        onAboutChange(apData_pabout, 0, event, nullptr, 0, 0);
        EXPECT_EQ(shown(), 0) << event;
        EXPECT_EQ(lines(), 0) << event;
    }
    onAbout(apData_pmain, 0, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(shown(), 1);
    std::string first, second;
    // Its text box is filled as the panel is shown.
    EXPECT_EQ(lines(), 2) << "the box is filled as it opens";
    GetTextBoxLine(apData_pabout, ABOUT_TEXT, 0, first);
    GetTextBoxLine(apData_pabout, ABOUT_TEXT, 1, second);
    EXPECT_EQ(first + "\n" + second, std::string("KestaService\nVersion ") + KESTA_VERSION);
    // Two commits in a row must still leave two lines, so each commit replaces the text.
    onAboutChange(apData_pabout, 0, EVENT_COMMIT, nullptr, 0, 0);
    onAboutChange(apData_pabout, 0, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(lines(), 2) << "the text replaces what the box held";
    GetTextBoxLine(apData_pabout, ABOUT_TEXT, 0, first);
    EXPECT_EQ(first, "KestaService");
    onCloseAbout(apData_pabout, 0, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(shown(), 0);
}

// The keys reach the buttons' own callbacks: Open and Save ask for their files; a dimmed
// command (Read, while no controller is connected) does nothing.
TEST_F(ShellTest, ShortcutsReachTheButtonsCallbacks)
{
    // The window must be shown and active for QTest's keys to reach its shortcuts.
    QWidget* window = UiPanelWindow(apData_pmain);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    std::vector<bool> asked;  // one entry per file popup: whether it takes several files
    // The file popup records whether it offers several files and answers with no file, as if
    // cancelled, so no file is opened or saved.
    SetPopupAnswerer({[](std::string_view, std::string_view) {},
                      [&](std::string_view, bool multi) {
                          asked.push_back(multi);
                          return std::vector<std::string>{};
                      },
                      [](std::string_view, std::string_view, bool) { return true; }, nullptr});
    const struct {
        const char* name;
        QKeySequence keys;
        std::vector<bool> asked;
    } rows[] = {
        {"Open file", QKeySequence(QKeySequence::Open), {true}},
        {"Save file", QKeySequence(QKeySequence::Save), {false}},
        {"Read, dimmed while disconnected", QKeySequence(Qt::Key_F5), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        asked.clear();
        QTest::keySequence(window, row.keys);
        EXPECT_EQ(asked, row.asked);
    }
    window->hide();
}

TEST_F(ShellTest, TimerSlowsOnAQuietLineAndHurriesWhenTheLineIsUsed)
{
    const auto interval = [] {
        int ms = 0;
        GetCtrlAttribute(apData_pmain, MAIN_TIMER, ATTR_INTERVAL, ms);
        return ms;
    };
    PtyPair pty;
    ASSERT_TRUE(OpenLinkTo(pty));
    MSG_Send_get_SW_version();
    // The interval right after a request is the busy one the other checks compare with.
    const int busy = interval();
    const auto tickUntilQuiet = [&] {
        int ticks = 0;
        // onTimer is called directly until the interval changes, capped at 1000 ticks so that the
        // loop ends even if the timer never slows.
        for (; interval() == busy && ticks < 1000; ++ticks)
            onTimer(apData_pmain, MAIN_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
        return ticks;
    };

    const int ticks = tickUntilQuiet();
    EXPECT_GT(interval(), busy) << "nothing came for a while";
    // With a 100 ms busy interval, at least 10 ticks must pass before it slows.
    EXPECT_GE(ticks * busy, 1000) << "not before a second's worth of ticks";
    MSG_Send_get_SW_version();
    EXPECT_EQ(interval(), busy) << "a request hurries the timer before its answer can arrive";

    tickUntilQuiet();
    pty.Write({0x7E, 0x0A});  // a line with no handler: only its arrival matters
    // RunUntil turns the event loop, through which the pseudo-terminal's bytes arrive.
    EXPECT_TRUE(RunUntil([&] { return interval() == busy; })) << "a line that arrives hurries the timer";
}

// A complete frame is handled as soon as it arrives, not at the next tick: with the timer
// stopped, frames are still handled, each as its line feed comes.
TEST_F(ShellTest, FramesAreHandledWithoutWaitingForATick)
{
    // Dimming the timer keeps any tick from handling the frames, so only their arrival can.
    SetCtrlAttribute(apData_pmain, MAIN_TIMER, ATTR_DIMMED, 1);
    PtyPair pty;
    ASSERT_TRUE(OpenLinkTo(pty));
    const auto handled = [] { return MSG_FrameCounts().handled; };
    const unsigned long before = handled();

    pty.Write({0x03, 0x00, 0x0A});  // an ACK
    EXPECT_TRUE(RunUntil([&] { return handled() == before + 1; })) << "a frame alone";
    // The third frame's bytes wait for its line feed, so the count rises by two here, not three.
    pty.Write({0x03, 0x00, 0x0A, 0x05, 0x01, 0x0A, 0x03, 0x00});  // two frames and the start of a third
    EXPECT_TRUE(RunUntil([&] { return handled() == before + 3; })) << "two frames in one read";
    pty.Write({0x0A});
    EXPECT_TRUE(RunUntil([&] { return handled() == before + 4; })) << "its line feed";
}

TEST_F(ShellTest, WelcomeTextIsExact)
{
    std::string seen;
    // Only the message answerer is set; it records the title and text joined by "|".
    SetPopupAnswerer(
        {[&](std::string_view title, std::string_view text) { seen = std::string(title) + "|" + std::string(text); },
         nullptr, nullptr, nullptr});
    fUTI_Helper();
    // The popup itself gets a real newline, unlike the escaped one a scripted run prints.
    EXPECT_EQ(seen, "Welcome|Please connect with product \n before opening com port");
}

}  // namespace
