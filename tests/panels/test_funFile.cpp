// File commands: open several files, save under a chosen name, save the default file,
// and the pedal type field.
#include <gtest/gtest.h>

#include "model/records.h"
#include "panels/funFile.h"
#include "tests/model/file_builders.h"
#include "toolkit/userint.h"

namespace {

using namespace files;
namespace fs = std::filesystem;

using FileCommandTest = FilesTest;

void commit(CtrlCallbackPtr callback) { callback(apData_pmain, 0, EVENT_COMMIT, nullptr, 0, 0); }

const Bytes kBlock = Block({ExampleSet("Bus", 1)});

TEST_F(FileCommandTest, OpenLoadsEveryChosenFileInOrderAndReportsEachFailure)
{
    std::string projectDir;
    GetProjectDir(projectDir);
    const fs::path underProgram = fs::path(projectDir) / "kesta-test-open.ccs";
    WriteFile(underProgram, ConfigurationFile(ExampleImage(111)));
    WriteFile(dir / "second.svt", NewSettingsFile(ExampleImage(222), kBlock));
    WriteFile(dir / "third.SVT", NewSettingsFile(ExampleImage(333), kBlock));
    WriteFile(dir / "fourth.msg", CanMessageFile(ExampleSet("", 1), 0x33));
    chosen = {underProgram.string(), (dir / "second.svt").string(), (dir / "third.SVT").string(),
              (dir / "fourth.msg").string()};

    commit(onOpenFile);
    fs::remove(underProgram);
    EXPECT_EQ(fileTitles, std::vector<std::string>{"Open File"});
    // The settings file chosen after the configuration file overrides it.
    EXPECT_EQ(objPedal.p10, 222);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Open File", "Open Finished -> kesta-test-open.ccs",
                                                    "Open Finished -> " + (dir / "second.svt").string()}));
    EXPECT_EQ(popups, (std::vector<Popup>{
                          {"Open File", "Open failed"},
                          {"Open File", "File format error"},
                          {"Open File", "Open failed"},
                      }));
}

TEST_F(FileCommandTest, CancelledPopupsLogOnlyTheFirstLine)
{
    const struct {
        CtrlCallbackPtr callback;
        const char* line;
    } cases[] = {{onOpenFile, "Open File"}, {onSaveFile, "Save File"}};
    LoadExample();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ResetTextBox(apData_pmain, MAIN_MESSAGE_LOG, "");
        const State before = Capture();
        commit(c.callback);
        EXPECT_TRUE(Capture() == before);
        EXPECT_EQ(LogLines(), std::vector<std::string>{c.line});
        EXPECT_TRUE(popups.empty());
    }
}

TEST_F(FileCommandTest, SaveUnderAChosenName)
{
    fs::create_directory(dir / "folder.svt");
    const struct {
        const char* what;
        fs::path path;
        std::vector<std::string> log;
        std::vector<Popup> popups;
    } cases[] = {
        {"saved", dir / "chosen.svt", {"Save File", "Save finished"}, {}},
        {"folder in the way", dir / "folder.svt", {"Save File"}, {{"Save File", "Save failed"}}},
        {"no such folder", dir / "none" / "x.svt", {"Save File"}, {{"Save File", "Save failed"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetTextBox(apData_pmain, MAIN_MESSAGE_LOG, "");
        popups.clear();
        chosen = {c.path.string()};
        commit(onSaveFile);
        EXPECT_EQ(LogLines(), c.log);
        EXPECT_EQ(popups, c.popups);
    }
    EXPECT_EQ(ReadFile(dir / "chosen.svt").size(), 2050u);
    EXPECT_EQ(CFG_LoadFile((dir / "chosen.svt").c_str()), 1);
}

TEST_F(FileCommandTest, SaveAsDefaultWritesDefaultSettingsFileInTheCurrentFolder)
{
    fs::current_path(dir.path);
    WriteFile(dir / "default.svt", {1, 2, 3});
    commit(onSaveDefaultFile);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Save as default", "Save Finished"}));
    EXPECT_EQ(ReadFile(dir / "default.svt").size(), 2050u);
    EXPECT_TRUE(popups.empty());
}

TEST_F(FileCommandTest, FailedSaveAsDefaultShowsNothingMore)
{
    fs::current_path(dir.path);
    fs::create_directory(dir / "default.svt");
    commit(onSaveDefaultFile);
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Save as default"});
    EXPECT_TRUE(popups.empty());
}

TEST_F(FileCommandTest, PedalTypeRingFillsTheTextFieldAndTheRecord)
{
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
    for (CtrlCallbackPtr callback : {onOpenFile, onSaveFile, onSaveDefaultFile, onFocusType})
        callback(apData_pmain, 0, EVENT_LOST_FOCUS, nullptr, 0, 0);
    EXPECT_TRUE(fileTitles.empty());
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(objPedal.pedalType, 0);
    EXPECT_TRUE(fs::is_empty(dir.path));
}

}  // namespace
