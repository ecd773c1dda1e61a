// Operator scripts: the parser on its own, and scripts run by the real program.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "automation/script.h"
#include "tests/support/kesta_panels.h"
#include "tests/support/run_program.h"
#include "tests/support/sim_process.h"
#include "toolkit/controls.h"

namespace fs = std::filesystem;

namespace {

// The program's top-level panels, which a screenshot may name.
const std::vector<std::string> kPanels = {"MAIN", "DIAG", "ABOUT"};

TEST(ScriptParser, ReadsEachCommandShape)
{
    const struct {
        const char* line;
        ScriptOp op;
        std::vector<std::string> words;
        std::string rest;
        int ms;
    } rows[] = {
        {"set MAIN_CRUISE_SPEED1 100", ScriptOp::Set, {"MAIN_CRUISE_SPEED1", "100"}, "100", 0},
        {"set MAIN_CAN_MSG_NAME  two words ", ScriptOp::Set, {"MAIN_CAN_MSG_NAME", "two", "words"}, "two words ", 0},
        {"set MAIN_CAN_MSG_NAME", ScriptOp::Set, {"MAIN_CAN_MSG_NAME"}, "", 0},
        {"\tcommit  MAIN_COM_PORT\r", ScriptOp::Commit, {"MAIN_COM_PORT"}, "", 0},
        {"press onWriteProgram", ScriptOp::Press, {"onWriteProgram"}, "", 0},
        {"context MAIN_CRUISE_SPEED1 Revert it",
         ScriptOp::Context,
         {"MAIN_CRUISE_SPEED1", "Revert", "it"},
         "Revert it",
         0},
        {"file", ScriptOp::File, {}, "", 0},
        {"file a.msg b.msg", ScriptOp::File, {"a.msg", "b.msg"}, "", 0},
        {"file \"/tmp/my files/a b.svt\"  c.msg", ScriptOp::File, {"/tmp/my files/a b.svt", "c.msg"}, "", 0},
        {"answer no", ScriptOp::Answer, {"no"}, "", 0},
        {"wait 250", ScriptOp::Wait, {"250"}, "", 250},
        {"wait-log Get configure OK", ScriptOp::WaitLog, {"Get", "configure", "OK"}, "Get configure OK", 5000},
        {"wait-log Verify OK 800", ScriptOp::WaitLog, {"Verify", "OK", "800"}, "Verify OK", 800},
        {"wait-log 800", ScriptOp::WaitLog, {"800"}, "800", 5000},
        {"expect MAIN_LIMIT_SPEED NO LIMIT", ScriptOp::Expect, {"MAIN_LIMIT_SPEED", "NO", "LIMIT"}, "NO LIMIT", 0},
        {"dump out.json", ScriptOp::Dump, {"out.json"}, "", 0},
        {"screenshot DIAG d.png", ScriptOp::Screenshot, {"DIAG", "d.png"}, "", 0},
        {"quit", ScriptOp::Quit, {}, "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        // Fresh containers for every row, so commands from one row never carry into the next.
        std::vector<ScriptCommand> commands;
        ScriptError error;
        ASSERT_TRUE(ParseScript(std::string("# comment\n\n   \n") + row.line, kPanels, commands, error))
            << error.reason;
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].line, 4);
        EXPECT_EQ(commands[0].op, row.op);
        EXPECT_EQ(commands[0].words, row.words);
        EXPECT_EQ(commands[0].rest, row.rest);
        EXPECT_EQ(commands[0].ms, row.ms);
    }
}

// Each script must fail at its first faulty line, 1-based; the reason is matched as a substring.
// Negative numbers and numbers too large are both "not a number". Bytes that form no known word
// are "unknown command", and an unclosed quote is reported on its line.
TEST(ScriptParser, NamesTheFirstFaultyLine)
{
    const struct {
        const char* script;
        int line;
        const char* reason;
    } rows[] = {
        {"quit\nfly away\n", 2, "unknown command \"fly\""},
        {"commit\n", 1, "usage: commit CONTROL"},
        {"commit A B\n", 1, "usage: commit CONTROL"},
        {"wait soon\n", 1, "not a number"},
        {"wait -5\n", 1, "not a number"},
        {"wait 99999999999\n", 1, "not a number"},
        {"# ok\nscreenshot SIDE x.png\n", 2, "unknown panel"},
        {"quit now\n", 1, "usage: quit"},
        {"dump\n", 1, "usage: dump FILE"},
        {"answer maybe\n", 1, "usage: answer yes|no"},
        {"answer\n", 1, "usage: answer yes|no"},
        {"set\n", 1, "usage: set CONTROL"},
        {"\x01\xff\n", 1, "unknown command"},
        {"quit\nfile \"/tmp/my files/a.svt\n", 2, "no closing \""},
    };
    for (const auto& row : rows) {
        std::vector<ScriptCommand> commands;
        ScriptError error;
        EXPECT_FALSE(ParseScript(row.script, kPanels, commands, error)) << row.script;
        EXPECT_EQ(error.line, row.line) << row.script;
        EXPECT_NE(error.reason.find(row.reason), std::string::npos) << error.reason;
    }
}

TEST(ScriptParser, LinesEndAtLfCrlfOrCr)
{
    const struct {
        const char* what;
        const char* script;
        std::vector<int> lines;  // of the commands, in order
        int faultyLine;          // 0: parses
    } rows[] = {
        {"LF", "quit\n# note\nwait 5\n", {1, 3}, 0},
        {"CRLF", "quit\r\n# note\r\nwait 5\r\n", {1, 3}, 0},
        {"CR", "quit\r# note\rwait 5\r", {1, 3}, 0},
        {"mixed, no last line end", "quit\r\n\rwait 5\nwait 6", {1, 3, 4}, 0},
        {"a fault after CR line ends", "quit\r\rfly\r", {}, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<ScriptCommand> commands;
        ScriptError error;
        const bool parsed = ParseScript(row.script, kPanels, commands, error);
        // A faulty row checks only the failure and its line, since the command list is not meant
        // to be complete then.
        if (row.faultyLine) {
            EXPECT_FALSE(parsed);
            EXPECT_EQ(error.line, row.faultyLine);
            continue;
        }
        ASSERT_TRUE(parsed) << error.reason;
        std::vector<int> lines;
        for (const ScriptCommand& c : commands) lines.push_back(c.line);
        EXPECT_EQ(lines, row.lines);
    }
}

// Runs script text in the real program; files it writes land in dir.
ProgramRun RunScript(const fs::path& dir, const std::string& script)
{
    // The temporary stream is closed at the end of this statement, so the script is on disk before
    // the program starts.
    std::ofstream(dir / "run.txt") << script;
    return RunProgram(BuildDir() + "/KestaService", {"--script", (dir / "run.txt").string()}, dir);
}

// No simulator runs here, so the session stays closed and the program shows its welcome popup,
// which it prints to stdout.
TEST(ScriptRun, SetCommitExpectAndDump)
{
    const fs::path dir = FreshDir("script-ok");
    const ProgramRun run = RunScript(dir, "set MAIN_CRUISE_SPEED1 120\n"
                                          "commit MAIN_CRUISE_SPEED1\n"
                                          "expect MAIN_CRUISE_SPEED1 120\n"
                                          "set RESSW_TYPE 6\n"
                                          "set MAIN_CAN_LIST 0\n"
                                          "press onAboutChange\n"
                                          "dump state.json\n"
                                          "screenshot MAIN main.png\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // On stdout the popup's line break is escaped, while the dump below keeps a real newline.
    EXPECT_NE(run.out.find("popup: Welcome: Please connect with product \\n before opening com port\n"),
              std::string::npos);

    const QJsonObject dump = QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(dir / "state.json"))).object();
    const QJsonObject controls = dump["controls"].toObject();
    // The dump must name every known control, not only the ones the script touched.
    for (const ControlInfo& info : KnownControls())
        EXPECT_TRUE(controls.contains(QString::fromUtf8(info.name.data(), info.name.size())));
    const QJsonObject speed = controls["MAIN_CRUISE_SPEED1"].toObject();
    EXPECT_EQ(speed["kind"].toString(), "text");
    EXPECT_EQ(speed["value"].toString(), "120");
    EXPECT_EQ(speed["label"].toString(), "Cruise 1 (km/hr)");
    EXPECT_EQ(speed["callback"].toString(), "onCheckLimit");
    // A control without a callback dumps a null callback rather than an empty string.
    EXPECT_TRUE(controls["MAIN_COM_LED"].toObject()["callback"].isNull());
    EXPECT_EQ(controls["RESSW_TYPE"].toObject()["value"].toInt(), 6);
    EXPECT_EQ(controls["MAIN_CAN_LIST"].toObject()["items"].toArray().first().toString(), "unknown");
    EXPECT_EQ(controls["ABOUT_TEXT"].toObject()["lines"].toArray().size(), 2);
    EXPECT_EQ(controls["MAIN_SWITCH_TAB"].toObject()["pages"].toArray().size(), 2);
    EXPECT_TRUE(controls["MAIN_PEDAL_CANVAS"].toObject()["ops"].isArray());
    EXPECT_EQ(controls["DIAG_CHART"].toObject()["kind"].toString(), "chart");
    EXPECT_TRUE(dump["panels"].toObject()["MAIN"].toObject()["visible"].toBool());
    EXPECT_EQ(dump["session"].toObject()["state"].toString(), "closed");
    EXPECT_TRUE(controls["MAIN_ONLINE_1"].toObject()["tooltip"].toString().endsWith("Shortcut: F5"));
    EXPECT_EQ(controls["MAIN_MANUAL_GEAR"].toObject()["label"].toString(), "Manual gear");
    EXPECT_EQ(controls["MAIN_BTN_EXIT"].toObject()["label"].toString(), "Exit");
    EXPECT_GT(dump["panels"].toObject()["ABOUT"].toObject()["width"].toInt(), 0);
    EXPECT_GT(dump["panels"].toObject()["ABOUT"].toObject()["height"].toInt(), 0);
    // Switch type 6 is an edit of the configuration: the title marks it, and leaving asks
    // first (unanswered: yes).
    EXPECT_EQ(dump["panels"].toObject()["MAIN"].toObject()["title"].toString(), "*KestaService");
    EXPECT_FALSE(dump["panels"].toObject()["ABOUT"].toObject()["title"].toString().isEmpty());
    // The question about unsaved changes is printed when the program leaves after the script's
    // last line.
    EXPECT_NE(run.out.find("confirm: Unsaved changes: "), std::string::npos);
    EXPECT_FALSE(dump["panels"].toObject()["DIAG"].toObject()["visible"].toBool());
    const QJsonObject welcome = dump["popups"].toArray().first().toObject();
    EXPECT_EQ(welcome["title"].toString(), "Welcome");
    EXPECT_EQ(welcome["text"].toString(), "Please connect with product \n before opening com port");

    const QImage png(QString::fromStdString((dir / "main.png").string()));
    EXPECT_EQ(png.size(), QSize(1280, 690)) << "the whole panel, even where the screen is smaller";
    // Reached only if every ASSERT passed; a failed run leaves the folder behind.
    fs::remove_all(dir);
}

// Against the simulator (cruise 50, 80, 100 km/h): a pasted entry out of range is corrected,
// logged and marked, the dump shows what differs from the controller, and Undo, Redo and the
// revert entry work from a script as from the keyboard and the mouse.
TEST(ScriptRun, CorrectionsDifferencesUndoAndRevert)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start());
    // Set before the program starts, so it inherits the simulator's link as COM port 1, and unset
    // right after so later tests do not see it.
    setenv("KESTA_COM1", sim.link.c_str(), 1);
    const fs::path dir = FreshDir("script-marks");
    // "999" is above the highest value and becomes 240. "9O", with a letter O, is not a number and
    // becomes 40. Undo then brings back 80 for cruise 2, Redo gives 40 again, and the revert entry
    // brings cruise 1 back to the controller's 50.
    const ProgramRun run = RunScript(dir, "set MAIN_COM_PORT 1\n"
                                          "commit MAIN_CONNECT_BUTTON\n"
                                          "wait-log Open COM\n"
                                          "set MAIN_CRUISE_SPEED1 999\n"
                                          "commit MAIN_CRUISE_SPEED1\n"
                                          "wait-log Cruise 1 (km/hr): 999 is above the highest value 240; set to 240\n"
                                          "set MAIN_CRUISE_SPEED2 9O\n"
                                          "commit MAIN_CRUISE_SPEED2\n"
                                          "wait-log Cruise 2 (km/hr): \"9O\" is not a number; set to 40\n"
                                          "dump corrected.json\n"
                                          "press onUndo\n"
                                          "expect MAIN_CRUISE_SPEED2 80\n"
                                          "press onRedo\n"
                                          "expect MAIN_CRUISE_SPEED2 40\n"
                                          "context MAIN_CRUISE_SPEED1 Revert to the controller's value\n"
                                          "expect MAIN_CRUISE_SPEED1 50\n"
                                          "dump reverted.json\n"
                                          "answer yes\n");
    unsetenv("KESTA_COM1");
    ASSERT_EQ(run.status, 0) << run.err;

    const auto controls = [&](const char* file) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(dir / file))).object()["controls"].toObject();
    };
    const QJsonObject corrected = controls("corrected.json");
    const QJsonObject cruise1 = corrected["MAIN_CRUISE_SPEED1"].toObject();
    EXPECT_EQ(cruise1["value"].toString(), "240");
    // Cruise 1 carries both marks: it was corrected on entry, and 240 differs from the
    // controller's 50, which the mark note names.
    EXPECT_EQ(cruise1["marks"].toArray(), (QJsonArray{"corrected", "differs"}));
    EXPECT_EQ(cruise1["markNote"].toString(), "On the controller: 50 km/h");
    // Cruise 3 was not touched and still matches the controller, so it has no marks.
    EXPECT_EQ(corrected["MAIN_CRUISE_SPEED3"].toObject()["marks"].toArray(), QJsonArray{});
    // After edits, Undo is available and Redo is dimmed, since nothing has been undone yet.
    EXPECT_FALSE(corrected["MAIN_UNDO"].toObject()["dimmed"].toBool());
    EXPECT_TRUE(corrected["MAIN_REDO"].toObject()["dimmed"].toBool());

    const QJsonObject reverted = controls("reverted.json");
    EXPECT_EQ(reverted["MAIN_CRUISE_SPEED1"].toObject()["marks"].toArray(), QJsonArray{});
    // The revert cleared cruise 1's marks, but cruise 2 still holds 40 against the controller's
    // 80, so it still differs and still offers the revert entry.
    EXPECT_EQ(reverted["MAIN_CRUISE_SPEED2"].toObject()["marks"].toArray(), (QJsonArray{"differs"}));
    EXPECT_EQ(reverted["MAIN_CRUISE_SPEED2"].toObject()["contextAction"].toString(),
              "Revert to the controller's value");
    fs::remove_all(dir);
}

// No simulator feeds the chart, so each of its 16 series must be empty while the pause is on.
TEST(ScriptRun, DumpShowsTheChartSeriesAndPause)
{
    const fs::path dir = FreshDir("script-chart");
    const ProgramRun run = RunScript(dir, "commit MAIN_ONLINE_4\n"
                                          "set DIAG_CHART_PAUSE 1\n"
                                          "commit DIAG_CHART_PAUSE\n"
                                          "dump state.json\n"
                                          "commit DIAG_BTN_CLOSE\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const QJsonObject dump = QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(dir / "state.json"))).object();
    const QJsonObject chart = dump["controls"].toObject()["DIAG_CHART"].toObject();
    EXPECT_EQ(chart["kind"].toString(), "chart");
    EXPECT_TRUE(chart["paused"].toBool());
    EXPECT_EQ(chart["plot"].toString(), "ready") << "the plug-in beside the program";
    const QJsonArray series = chart["series"].toArray();
    ASSERT_EQ(series.size(), 16);
    EXPECT_EQ(series.first().toObject()["name"].toString(), "Speed (km/h)");
    EXPECT_EQ(series.last().toObject()["name"].toString(), "Input 17 bit 3");
    for (const QJsonValue& s : series) EXPECT_EQ(s.toObject()["points"].toInt(), 0);
    fs::remove_all(dir);
}

// Every failure ends the run with status 3 and a "file:line:" message on stderr. A never.json dump
// placed after a failing line proves that nothing after it ran. A callback name carried by several
// controls is refused as ambiguous, and a wait-log whose 30 ms run out without a matching log line
// fails.
TEST(ScriptRun, AFailingLineEndsTheRunWithStatus3)
{
    const struct {
        const char* what;
        std::string script;
        std::string stderrHas;
    } rows[] = {
        {"expect", "set MAIN_CRUISE_SPEED1 80\nexpect MAIN_CRUISE_SPEED1 81\ndump never.json\n",
         "run.txt:2: MAIN_CRUISE_SPEED1 is \"80\", expected \"81\""},
        {"unknown control", "# first\ncommit MAIN_NOTHING\n", "run.txt:2: unknown control MAIN_NOTHING"},
        {"several carriers", "press onCheckLimit\n", "run.txt:1: 7 controls carry onCheckLimit"},
        {"no carrier", "press onNothing\n", "run.txt:1: no control carries onNothing"},
        {"wrong kind", "set MAIN_COM_PORT four\n", "run.txt:1: \"four\" is not a whole number"},
        {"no such choice", "set MAIN_PEDAL_TYPE 9\n", "run.txt:1: MAIN_PEDAL_TYPE has no choice 9"},
        {"no value", "expect MAIN_BTN_EXIT 1\n", "run.txt:1: MAIN_BTN_EXIT is a button and holds no value"},
        {"parse error", "set MAIN_COM_PORT 2\nbogus\n", "run.txt:2: unknown command \"bogus\""},
        {"log never written", "wait-log no such line 30\n", "run.txt:1: no line of MAIN_MESSAGE_LOG contains"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets a fresh folder, removed at the end of the row, so one row's files cannot
        // satisfy another's checks.
        const fs::path dir = FreshDir("script-fail");
        const ProgramRun run = RunScript(dir, row.script);
        EXPECT_EQ(run.status, 3);
        EXPECT_NE(run.err.find(row.stderrHas), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir / "never.json")) << "a script stops at its first failing line";
        fs::remove_all(dir);
    }
}

TEST(ScriptRun, AScriptThatCannotBeReadFailsLikeALine)
{
    const fs::path dir = FreshDir("script-unreadable");
    // A FIFO that nobody writes would block a reader, so the program must refuse it as not a
    // regular file rather than wait.
    mkfifo((dir / "fifo.txt").c_str(), 0600);
    fs::create_directory(dir / "folder.txt");
    // A regular file just over the limit; sparse, so it costs no disk space.
    {
        // The stream is closed at the end of this block, so the resize below acts on a closed
        // file.
        std::ofstream(dir / "huge.txt") << "quit\n";
    }
    // (16u << 20) + 1 is 16777217, one byte over the 16777216-byte limit named in the expected
    // message.
    fs::resize_file(dir / "huge.txt", (16u << 20) + 1);
    const struct {
        const char* what;
        std::string script;
        const char* stderrHas;
    } rows[] = {
        {"missing", "absent.txt", "absent.txt:0: cannot read the script: No such file or directory"},
        {"a FIFO nobody writes", (dir / "fifo.txt").string(), "fifo.txt:0: cannot read the script: not a regular file"},
        {"an endless device", "/dev/zero", "/dev/zero:0: cannot read the script: not a regular file"},
        {"a folder", (dir / "folder.txt").string(), "folder.txt:0: cannot read the script: Is a directory"},
        {"over 16 MB", (dir / "huge.txt").string(), "huge.txt:0: cannot read the script: larger than 16777216 bytes"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Called directly rather than through RunScript, because the script path itself is what
        // each row tests.
        const ProgramRun run = RunProgram(BuildDir() + "/KestaService", {"--script", row.script}, dir);
        EXPECT_EQ(run.status, 3);
        EXPECT_NE(run.err.find(row.stderrHas), std::string::npos) << run.err;
    }
    fs::remove_all(dir);
}

}  // namespace
