// File commands: open several files, save under a chosen name, save the default file,
// and the pedal type field.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "model/records.h"
#include "panels/funFile.h"
#include "tests/model/file_builders.h"
#include "toolkit/userint.h"

namespace {

using namespace files;
namespace fs = std::filesystem;

using FileCommandTest = FilesTest;

// Calls a panel callback as a commit on the main panel, with control 0 and no callback data.
void commit(CtrlCallbackPtr callback) { callback(apData_pmain, 0, EVENT_COMMIT, nullptr, 0, 0); }

// A settings block with one example set, shared by the settings files below.
const Bytes kBlock = Block({ExampleSet("Bus", 1)});

TEST_F(FileCommandTest, OpenLoadsEveryChosenFileInOrderAndReportsEachFailure)
{
    std::string projectDir;
    GetProjectDir(projectDir);
    // This file sits in the program's project folder, and its log line gives only its name; files
    // elsewhere are logged with their full path.
    const fs::path underProgram = fs::path(projectDir) / "kesta-test-open.ccs";
    WriteFile(underProgram, ConfigurationFile(ExampleImage(111)));
    WriteFile(dir / "second.svt", NewSettingsFile(ExampleImage(222), kBlock));
    WriteFile(dir / "third.SVT", NewSettingsFile(ExampleImage(333), kBlock));
    WriteFile(dir / "fourth.msg", CanMessageFile(ExampleSet("", 1), 0x33));
    chosen = {underProgram.string(), (dir / "second.svt").string(), (dir / "third.SVT").string(),
              (dir / "fourth.msg").string()};

    // third.SVT is refused by its upper-case extension and fourth.msg by its content. Both are
    // listed, in the order chosen, in one popup shown after the accepted files have loaded.
    commit(onOpenFile);
    // Removed straight away so the project folder keeps no test file.
    fs::remove(underProgram);
    // All four files come from a single Open File dialog.
    EXPECT_EQ(fileTitles, std::vector<std::string>{"Open File"});
    // The settings file chosen after the configuration file overrides it.
    EXPECT_EQ(objPedal.p10, 222);
    // Only the two accepted files are logged: the .ccs first, then second.svt.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Open File", "Open Finished -> kesta-test-open.ccs",
                                                    "Open Finished -> " + (dir / "second.svt").string()}));
    // Every refusal is named once, with its reason, in one popup at the end.
    EXPECT_EQ(popups,
              (std::vector<Popup>{
                  {"Open File", "Open failed\n" + (dir / "third.SVT").string() + ": not a .svt, .ccs or .msg file\n" +
                                    (dir / "fourth.msg").string() + ": File format error"},
              }));
}

TEST_F(FileCommandTest, OpeningManyCanMessageFilesReportsTheRefusedOnesInOnePopup)
{
    // Six more sets than the CAN list holds, so the last six are refused once it is full.
    constexpr int kChosen = kCanDatabaseMax + 6;
    for (int i = 0; i < kChosen; ++i) {
        const fs::path path = dir / ("set" + std::to_string(i) + ".msg");
        WriteFile(path, CanMessageFile(ExampleSet("", i)));
        chosen.push_back(path.string());
    }
    mkfifo((dir / "pipe.msg").c_str(), 0600);
    chosen.push_back((dir / "pipe.msg").string());

    commit(onOpenFile);
    // The list fills to exactly kCanDatabaseMax. Every later set and the named pipe share one
    // popup, in the order chosen.
    EXPECT_EQ(CAMData.count, kCanDatabaseMax);
    ASSERT_EQ(popups.size(), 1u);
    std::string expected = "Open failed";
    for (int i = kCanDatabaseMax; i < kChosen; ++i)
        expected += "\n" + (dir / ("set" + std::to_string(i) + ".msg")).string() +
                    ": CAN message list is full (24 sets): delete a set before adding another";
    expected += "\n" + (dir / "pipe.msg").string() + ": not a regular file";
    EXPECT_EQ(popups[0], (Popup{"Open File", expected}));
    // The log has the opened files only: the refusals are in the popup.
    EXPECT_EQ(LogLines().size(), 1u + kCanDatabaseMax);
}

TEST_F(FileCommandTest, CancelledPopupsLogOnlyTheFirstLine)
{
    const struct {
        CtrlCallbackPtr callback;
        const char* line;
    } cases[] = {{onOpenFile, "Open File"}, {onSaveFile, "Save File"}};
    // An example is loaded so Capture holds contents that a completed open or save would change.
    LoadExample();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ResetTextBox(apData_pmain, MAIN_MESSAGE_LOG, "");
        // No path is put in chosen, so each dialog ends as a cancel: the state is unchanged, only
        // the title line is logged and no popup appears.
        const State before = Capture();
        commit(c.callback);
        EXPECT_TRUE(Capture() == before);
        EXPECT_EQ(LogLines(), std::vector<std::string>{c.line});
        EXPECT_TRUE(popups.empty());
    }
}

TEST_F(FileCommandTest, SaveUnderAChosenName)
{
    // A folder named like a settings file makes the write fail with the system's Is a directory
    // reason.
    fs::create_directory(dir / "folder.svt");
    const struct {
        const char* what;
        fs::path path;
        std::vector<std::string> log;
        std::vector<Popup> popups;
    } cases[] = {
        {"saved", dir / "chosen.svt", {"Save File", "Save finished"}, {}},
        {"folder in the way",
         dir / "folder.svt",
         {"Save File", "Save failed -> " + (dir / "folder.svt").string() + ": Is a directory"},
         {{"Save File", "Save failed"}}},
        {"no such folder",
         dir / "none" / "x.svt",
         {"Save File", "Save failed -> " + (dir / "none" / "x.svt").string() + ": No such file or directory"},
         {{"Save File", "Save failed"}}},
    };
    // On failure the log carries the path and the system's reason, while the popup says only Save
    // failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetTextBox(apData_pmain, MAIN_MESSAGE_LOG, "");
        popups.clear();
        chosen = {c.path.string()};
        commit(onSaveFile);
        EXPECT_EQ(LogLines(), c.log);
        EXPECT_EQ(popups, c.popups);
    }
    // Only the first case wrote a file. It has the same 2050 bytes as the default save, and
    // CFG_LoadFile reads it back with 1.
    EXPECT_EQ(ReadFile(dir / "chosen.svt").size(), 2050u);
    EXPECT_EQ(CFG_LoadFile((dir / "chosen.svt").c_str()), 1);
}

TEST_F(FileCommandTest, SaveAsDefaultWritesDefaultSettingsFileInTheCurrentFolder)
{
    // The default file is written in the current folder, so the temporary folder becomes current.
    fs::current_path(dir.path);
    // A 3-byte file already at that name is replaced by a full 2050-byte save.
    WriteFile(dir / "default.svt", {1, 2, 3});
    commit(onSaveDefaultFile);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Save as default", "Save Finished"}));
    EXPECT_EQ(ReadFile(dir / "default.svt").size(), 2050u);
    EXPECT_TRUE(popups.empty());
}

TEST_F(FileCommandTest, FailedSaveAsDefaultSaysWhyInATimeStampedLine)
{
    fs::current_path(dir.path);
    // A folder takes the default file's name, so the save fails and nothing is written into that
    // folder.
    fs::create_directory(dir / "default.svt");
    commit(onSaveDefaultFile);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Save as default", "Save failed -> default.svt: Is a directory"}));
    std::string newest;
    // Index 0 of the log box is the newest line; it carries an HH:MM:SS stamp that LogLines leaves
    // out.
    GetTextBoxLine(apData_pmain, MAIN_MESSAGE_LOG, 0, newest);
    EXPECT_TRUE(std::regex_match(newest, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9] Save failed -> .*"))) << newest;
    EXPECT_TRUE(popups.empty());
    EXPECT_TRUE(fs::is_empty(dir / "default.svt"));
}

TEST_F(FileCommandTest, PedalTypeRingFillsTheTextFieldAndTheRecord)
{
    // The ring value 5 is copied both to objPedal.pedalType and, as text, into the pedal type text
    // field.
    SetCtrlVal(apData_pmain, MAIN_PEDAL_TYPE, 5);
    commit(onFocusType);
    EXPECT_EQ(objPedal.pedalType, 5);
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_PEDAL_TYPE_TEXT), "5");
}

TEST_F(FileCommandTest, EventsOtherThanCommitDoNothing)
{
    fs::current_path(dir.path);
    chosen = {(dir / "chosen.svt").string()};
    objPedal.pedalType = 0;
    SetCtrlVal(apData_pmain, MAIN_PEDAL_TYPE, 3);
    // Each callback gets EVENT_LOST_FOCUS with a chosen path and a changed ring ready; none of
    // them opens a dialog, logs, changes the record or writes a file.
    for (CtrlCallbackPtr callback : {onOpenFile, onSaveFile, onSaveDefaultFile, onFocusType})
        callback(apData_pmain, 0, EVENT_LOST_FOCUS, nullptr, 0, 0);
    EXPECT_TRUE(fileTitles.empty());
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(objPedal.pedalType, 0);
    EXPECT_TRUE(fs::is_empty(dir.path));
}

}  // namespace
