// Programming commands: the programming flag, CAN import and export, and the popups.
#include <gtest/gtest.h>

#include "model/records.h"
#include "panels/funProgram.h"
#include "tests/model/file_builders.h"
#include "toolkit/userint.h"

namespace {

using namespace files;
namespace fs = std::filesystem;

// The programming flag is state that outlasts one test, so each test saves it first and restores
// it afterwards.
class ProgrammingFlagTest : public ::testing::Test {
protected:
    void SetUp() override { fPRO_GetProgramming(&saved_); }
    void TearDown() override { fPRO_SetProgramming(saved_); }
    static int flag()
    {
        // The -1 start value makes a getter that wrote nothing show up as a failure and not as 0
        // or 1.
        int v = -1;
        fPRO_GetProgramming(&v);
        return v;
    }

private:
    int saved_ = 0;
};

TEST_F(ProgrammingFlagTest, WriteSetsTheFlagAndReadClearsAPendingWrite)
{
    fPRO_SetProgramming(0);
    // A commit on the write command raises the flag, which marks a write that the controller has
    // not yet answered.
    onWriteProgram(0, 0, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(flag(), 1);
    // The controller never answered the write; a read must not send the panel's values.
    onReadProgram(0, 0, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(flag(), 0);
}

TEST_F(ProgrammingFlagTest, OtherEventsLeaveTheFlagAlone)
{
    // Focus and value-change events must never touch the flag. Each event is tried both ways: a
    // write on a cleared flag and a read on a set one.
    for (int event : {EVENT_GOT_FOCUS, EVENT_LOST_FOCUS, EVENT_VAL_CHANGED}) {
        fPRO_SetProgramming(0);
        onWriteProgram(0, 0, event, nullptr, 0, 0);
        EXPECT_EQ(flag(), 0);
        fPRO_SetProgramming(1);
        onReadProgram(0, 0, event, nullptr, 0, 0);
        EXPECT_EQ(flag(), 1);
    }
}

using ProgramCommandTest = FilesTest;

// Fires a control callback as the toolkit does on commit, on the main panel with control 0 and no
// callback data.
void commit(CtrlCallbackPtr callback) { callback(apData_pmain, 0, EVENT_COMMIT, nullptr, 0, 0); }

TEST_F(ProgramCommandTest, ImportRefusesWhatTheOpenCommandWouldReport)
{
    const SetSpec set = ExampleSet("", 1);
    Bytes shortFile = CanMessageFile(set);
    // Cutting the file to 30 bytes makes the import refuse it with the second format message, not
    // the first.
    shortFile.resize(30);
    const struct {
        const char* what;
        const char* file;  // nullptr: the popup is cancelled
        Bytes bytes;
        std::vector<Popup> popups;
    } cases[] = {
        {"format 0x12", "f12.msg", CanMessageFile(set, 0x12), {{"Open FIle", "File format error"}}},
        {"short file", "short.msg", shortFile, {{"Open FIle", "File format error2"}}},
        {"file vanished", "gone.msg", {}, {}},
        {"cancelled", nullptr, {}, {}},
    };
    LoadExample();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chosen.clear();
        fileTitles.clear();
        popups.clear();
        if (c.file) {
            chosen = {(dir / c.file).string()};
            // An empty byte list leaves the chosen path with no file behind it, which is the
            // vanished-file case. It gets no popup.
            if (!c.bytes.empty()) WriteFile(dir / c.file, c.bytes);
        }
        const State before = Capture();
        commit(onImportCAN);
        // However the import ends, the panel, the records and the CAN list must match the snapshot
        // taken before it, and the file dialog is always titled "Open File".
        EXPECT_TRUE(Capture() == before);
        EXPECT_EQ(popups, c.popups);
        EXPECT_EQ(fileTitles, std::vector<std::string>{"Open File"});
    }
    // The open command takes the 0x12 file that the import refused.
    EXPECT_EQ(CFG_LoadFile((dir / "f12.msg").c_str()), 1);
}

TEST_F(ProgramCommandTest, ImportingTheSameFileTwiceAddsTwoSetsAndKeepsTheSelection)
{
    LoadExample();
    // Index 1 is the "Bus" set. The import must leave this selection and the shown message name
    // alone.
    SetCtrlIndex(apData_pmain, MAIN_CAN_LIST, 1);
    fCan_UpdateCANTable();
    const auto path = dir / "Wheel speed.msg";
    WriteFile(path, CanMessageFile(ExampleSet("", 3)));
    chosen = {path.string()};

    commit(onImportCAN);
    commit(onImportCAN);
    // The count leaves out entry 0, the "unknown" item. The example holds two sets, so two imports
    // of the same file bring it to 4, and both new entries take the file's stem as their name.
    EXPECT_EQ(CAMData.count, 4);
    EXPECT_STREQ(CAMData.entry[3].name, "Wheel speed");
    EXPECT_STREQ(CAMData.entry[4].name, "Wheel speed");
    EXPECT_EQ(ListLabels(), (std::vector<std::string>{"unknown", "Bus", "Car", "Wheel speed", "Wheel speed"}));
    EXPECT_EQ(ListIndex(), 1);
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_CAN_MSG_NAME), "Bus");
    EXPECT_TRUE(popups.empty());
}

TEST_F(ProgramCommandTest, ImportIntoAFullDatabaseIsRefusedWithOneLogLine)
{
    const auto path = dir / "one.msg";
    WriteFile(path, CanMessageFile(ExampleSet("", 1)));
    chosen = {path.string()};
    // No example is loaded, so the count starts at zero and kCanDatabaseMax imports fill the list
    // exactly.
    for (int i = 0; i < kCanDatabaseMax; ++i) commit(onImportCAN);
    ASSERT_EQ(CAMData.count, kCanDatabaseMax);
    // The log is emptied here so that only the refusal line is counted.
    ResetTextBox(apData_pmain, MAIN_MESSAGE_LOG, "");

    const State before = Capture();
    commit(onImportCAN);
    EXPECT_TRUE(Capture() == before);
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_NE(LogLines()[0].find("CAN message list is full"), std::string::npos);
    EXPECT_TRUE(popups.empty());
}

TEST_F(ProgramCommandTest, ExportWritesCanMessageFileInTheCurrentFolder)
{
    LoadExample();
    SetCtrlIndex(apData_pmain, MAIN_CAN_LIST, 2);
    fCan_UpdateCANTable();
    // The export writes canMessage.msg into the working directory, so the test moves into its
    // temporary folder.
    fs::current_path(dir.path);

    commit(onSaveMSG);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Save as message", "Save Finished"}));
    const SetSpec car = ExampleSet("Car", 2);
    // The file written matches a CAN message file built from the selected set, index 2, "Car".
    EXPECT_EQ(ReadFile(dir / "canMessage.msg"), CanMessageFile(car));
}

TEST_F(ProgramCommandTest, FailedExportSaysWhy)
{
    // A directory that takes the file name makes the open fail. The error text goes to the log
    // with the file name, no popup appears, and the directory is left in place.
    fs::create_directory(dir / "canMessage.msg");
    fs::current_path(dir.path);
    commit(onSaveMSG);
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"Save as message", "Save failed -> canMessage.msg: Is a directory"}));
    EXPECT_TRUE(popups.empty());
    EXPECT_TRUE(fs::is_directory(dir / "canMessage.msg"));
}

TEST_F(ProgramCommandTest, PedalPointPopup)
{
    objPedal.pedalType = 1;
    // The extremes 65535 and 0 check that the pedal points are printed as plain unsigned numbers.
    objPedal.p10 = 100, objPedal.p11 = 900, objPedal.p20 = 65535, objPedal.p21 = 0;
    objEXT.p30 = 123, objEXT.p31 = 1023;
    commit(onPInf);
    EXPECT_EQ(popups, (std::vector<Popup>{
                          {"PInf", "PTP = 1\n\tP10, P11 = 100, 900\n\tP20, P21 = 65535, 0\n\tP30, P31 = 123, 1023"},
                      }));
}

// The compare commands read the file beside the panel, never into it: the panel, the records,
// the CAN list and the port stay as they were, whatever the file.
TEST_F(ProgramCommandTest, CompareCommandsListEveryDifferenceAndChangeNothing)
{
    LoadExample();
    Bytes differing = ExampleImage(0x0123);
    // 23205 is 102 × 227.5, the stored units for 102 km/h at 227.5 units per km/h.
    PutBe16(differing, 22, 23205);  // cruise speed 1: 102 km/h instead of 100
    // The panel holds 0xA5 in this byte, as the expected difference text shows.
    differing[9] = 0x5A;            // spare9, which no control shows
    Bytes panelOld = ExampleImage(0x0123);
    // Cut to 80 bytes, the image is written as a configuration file in the older, shorter layout.
    panelOld.resize(80);
    Bytes badCrc = ConfigurationFile(panelOld);
    // One flipped bit at byte 20 is enough for the compare command to refuse the file as not a
    // valid configuration file.
    badCrc[20] ^= 1;
    WriteFile(dir / "same.svt", NewSettingsFile(ExampleImage(0x0123), Block({ExampleSet("Bus", 1)})));
    WriteFile(dir / "other.svt", NewSettingsFile(differing, Block({ExampleSet("Bus", 1)})));
    WriteFile(dir / "same.ccs", ConfigurationFile(panelOld));
    WriteFile(dir / "bad.ccs", badCrc);
    // A two-byte file is too short to be a settings file.
    WriteFile(dir / "short.svt", {0x11, 0x20});

    const char* kDifferent = "Cruise 1 (km/hr): panel 100, file 102\nByte 9 (no control): panel 0xA5, file 0x5A";
    struct Case {
        const char* name;
        CtrlCallbackPtr command;
        const char* file;  // nullptr: the popup is cancelled
        std::vector<Popup> popups;
    };
    const Case cases[] = {
        {"equal settings file", onLoadSVT, "same.svt", {{"Compare", "No differences"}}},
        {"different settings file", onLoadSVT, "other.svt", {{"Compare", kDifferent}}},
        {"refused settings file",
         onLoadSVT,
         "short.svt",
         {{"Open File", "Open failed\n" + (dir / "short.svt").string() + ": not a valid settings file"}}},
        {"equal configuration file", onLoadCCS, "same.ccs", {{"Compare", "No differences"}}},
        {"refused configuration file",
         onLoadCCS,
         "bad.ccs",
         {{"Open File", "Open failed\n" + (dir / "bad.ccs").string() + ": not a valid configuration file"}}},
        {"cancelled", onLoadCCS, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosen = c.file ? std::vector<std::string>{(dir / c.file).string()} : std::vector<std::string>{};
        popups.clear();
        fileTitles.clear();
        const State before = Capture();
        commit(c.command);
        // The dialog is titled "Compare" in every case, including a cancelled one, and only the
        // popup differs.
        EXPECT_EQ(fileTitles, std::vector<std::string>{"Compare"});
        EXPECT_EQ(popups, c.popups);
        EXPECT_TRUE(Capture() == before);
    }
}

// Events other than commit must do nothing at all. No dialog opens, nothing is logged, nothing is
// imported (the count stays 0 because no example was loaded), and no export file appears, even
// though a valid file is chosen and the working folder is set.
TEST_F(ProgramCommandTest, EventsOtherThanCommitDoNothing)
{
    const auto path = dir / "one.msg";
    WriteFile(path, CanMessageFile(ExampleSet("", 1)));
    chosen = {path.string()};
    fs::current_path(dir.path);
    for (CtrlCallbackPtr callback : {onImportCAN, onSaveMSG, onLoadCCS, onLoadSVT, onPInf})
        callback(apData_pmain, 0, EVENT_VAL_CHANGED, nullptr, 0, 0);
    EXPECT_TRUE(popups.empty());
    EXPECT_TRUE(fileTitles.empty());
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(CAMData.count, 0);
    EXPECT_FALSE(fs::exists(dir / "canMessage.msg"));
}

}  // namespace
