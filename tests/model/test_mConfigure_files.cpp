// Settings, configuration and CAN message files: loading, every rejection, and saving.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "panels/funBackup.h"
#include "tests/model/file_builders.h"

namespace files {
namespace {

namespace fs = std::filesystem;

// A two-set CAN block ("Bus" and "Car"), used as the block of most settings files below.
const Bytes kBlock = Block({ExampleSet("Bus", 1), ExampleSet("Car", 2)});

TEST_F(FilesTest, NewSettingsFileLoadsIntoRecordsDatabaseAndPanel)
{
    const auto path = dir / "new.svt";
    const Bytes image = ExampleImage(0x0123);
    // Port 4 and baud rate 9600 are written into the file, and are taken because the fixture
    // leaves the port closed.
    WriteFile(path, NewSettingsFile(image, kBlock, 4, 9600));
    // objEXT is cleared so that the p31 check can only pass if the new file's extension words were
    // applied.
    objEXT = {};

    ASSERT_EQ(CFG_LoadFile(path.c_str()), 1);
    EXPECT_EQ(bOldver, 0);
    EXPECT_EQ(objPedal.p10, 0x0123);
    EXPECT_EQ(objPedal.spare9, 0xA5);
    EXPECT_EQ(objCM.cruiseSpeed1, 22750);
    EXPECT_EQ(objCAN.canSignal[3].idLow, 0x1237);
    EXPECT_EQ(objEXT.p31, 0x0384);
    EXPECT_EQ(RS232Data.port, 4);
    EXPECT_EQ(RS232Data.baudRate, 9600);
    EXPECT_EQ(CAMData.count, 2);
    // Entry 2's signal 1 id is 0x1200 + 2 * 16 + 1 = 0x1221.
    EXPECT_EQ(CAMData.entry[2].signal[1].id, 0x1200u + 2 * 16 + 1);
    EXPECT_EQ(ListLabels(), (std::vector<std::string>{"unknown", "Bus", "Car"}));
    // The panel shows p10 in decimal: 0x0123 is 291. Likewise 0x0384 is the 900 shown for P31
    // below.
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_PEDAL_P10), "291");
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_PEDAL_P31), "900");
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_CRUISE_SPEED1), "100");
    EXPECT_TRUE(popups.empty());
}

TEST_F(FilesTest, ALoadedFileIsTheSourceOfTheCurrentConfiguration)
{
    struct Case {
        const char* name;
        fs::path folder;
        ConfigSource::Kind kind;
    };
    // The backup folder may not exist yet, so it is created. A file saved inside it must be
    // reported as a backup, not as a file of the operator's.
    const fs::path backups = fBAK_BackupDir();
    ASSERT_FALSE(backups.empty());
    fs::create_directories(backups);
    const Case cases[] = {
        {"a file of the operator's", dir.path, ConfigSource::Kind::File},
        {"a backup", backups, ConfigSource::Kind::Backup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = c.folder / "source-test.svt";
        WriteFile(path, NewSettingsFile(ExampleImage(0x0123), kBlock));
        ASSERT_EQ(CFG_LoadFile(path.c_str()), 1);
        EXPECT_EQ(CFG_Current().source.kind, c.kind);
        EXPECT_EQ(CFG_Current().source.path, path.string());
        // The file is removed so the backup folder is not left holding a test file.
        fs::remove(path);
    }
}

TEST_F(FilesTest, OldSettingsFileOfExactly2044BytesKeepsTheExtensionFields)
{
    const auto path = dir / "old.svt";
    const Bytes file = OldSettingsFile(ExampleImage(0x0222), kBlock);
    // 2044 bytes is the exact length of the old layout. One byte less is refused in the rejection
    // test below.
    ASSERT_EQ(file.size(), 2044u);
    WriteFile(path, file);
    // The old layout has no extension words, so these preset values must survive the load.
    objEXT = {0x0011, 0x0022, 0x0033};

    ASSERT_EQ(CFG_LoadFile(path.c_str()), 1);
    // bOldver records that the old layout was read.
    EXPECT_EQ(bOldver, 1);
    EXPECT_EQ(objPedal.p10, 0x0222);
    EXPECT_EQ(objEXT.p30, 0x0011);
    EXPECT_EQ(objEXT.p31, 0x0022);
    EXPECT_EQ(objEXT.extWord4, 0x0033);
    EXPECT_EQ(RS232Data.baudRate, 9600);
    EXPECT_EQ(ListLabels(), (std::vector<std::string>{"unknown", "Bus", "Car"}));
    // 0x0222 shows as 546.
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_PEDAL_P10), "546");
}

TEST_F(FilesTest, ConfigurationFileLoadsTheOldImage)
{
    // The example is loaded first so the database holds two sets, which a configuration file must
    // leave alone.
    LoadExample();
    const auto path = dir / "unit.ccs";
    WriteFile(path, ConfigurationFile(ExampleImage(0x0111), 6, 4800));
    // A configuration file carries the old image, so objEXT keeps these values.
    objEXT = {0x0011, 0x0022, 0x0033};

    ASSERT_EQ(CFG_LoadFile(path.c_str()), 1);
    EXPECT_EQ(objPedal.p10, 0x0111);
    EXPECT_EQ(objEXT.p30, 0x0011);
    EXPECT_EQ(RS232Data.port, 6);
    EXPECT_EQ(RS232Data.baudRate, 4800);
    EXPECT_EQ(CAMData.count, 2);  // a configuration file carries no CAN sets
    // 0x0111 shows as 273.
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_PEDAL_P10), "273");
}

TEST_F(FilesTest, CanMessageFileOfEitherFormatAddsASelectedSetNamedAfterTheFile)
{
    // Both format bytes are accepted, while 0x13 is refused in the rejection test.
    for (std::uint8_t format : {0x11, 0x12}) {
        SCOPED_TRACE(format);
        // Reloading the example on every pass makes the imported set entry 3 each time.
        LoadExample();
        // The set's own name is left empty, because the set is named after the file.
        SetSpec set = ExampleSet("", 3);
        // The fields are inUse, id, idHigh, mb, lb and res.
        set.signal[0] = {1, 0x1234, 0x18F0, 63, 56, 10};
        const auto path = dir / "Engine speed.msg";
        WriteFile(path, CanMessageFile(set, format));

        ASSERT_EQ(CFG_LoadFile(path.c_str()), 1);
        ASSERT_EQ(CAMData.count, 3);
        EXPECT_STREQ(CAMData.entry[3].name, "Engine speed");
        EXPECT_EQ(CAMData.entry[3].signal[0].id, 0x1234u);
        EXPECT_EQ(CAMData.entry[3].signal[0].idHigh, 0x18F0);
        EXPECT_EQ(ListLabels().back(), "Engine speed");
        // The new set becomes the selected list item, and its fields fill the panel.
        EXPECT_EQ(ListIndex(), 3);
        EXPECT_EQ(CtrlText(apData_pmain, MAIN_CAN_MSG_NAME), "Engine speed");
        // ID shows idHigh and ID2 shows id, both as lower-case hex.
        EXPECT_EQ(CtrlText(apData_pmain, MAIN_CAN1_ID), "18f0");
        EXPECT_EQ(CtrlText(apData_pmain, MAIN_CAN1_ID2), "1234");
        EXPECT_TRUE(popups.empty());
    }
}

TEST_F(FilesTest, SetNameIsTheBaseNameWithoutItsExtensionCutToFit)
{
    const std::string longBase(150, 'L');
    // UTF-8 sequences used to check that cuts never split a character.
    const std::string e = "\xC3\xA9";         // two bytes
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    const struct {
        fs::path path;
        std::string name;        // as the set is named (at most 119 bytes)
        std::string inSettings;  // after a save and load (at most 19 bytes)
    } cases[] = {
        {dir / "sub" / "deep.msg", "deep", "deep"},
        {dir / ".msg", ".msg", ".msg"},  // too short for the rule
        {dir / (longBase + ".msg"), std::string(119, 'L'), std::string(19, 'L')},
        // Names are cut at character boundaries, never inside one.
        {dir / (std::string(118, 'a') + e + ".msg"), std::string(118, 'a'), std::string(19, 'a')},
        {dir / (std::string(117, 'b') + euro + ".msg"), std::string(117, 'b'), std::string(19, 'b')},
        {dir / ("ABCDEFGHIJKLMNOPQR" + e + ".msg"), "ABCDEFGHIJKLMNOPQR" + e, "ABCDEFGHIJKLMNOPQR"},
        {dir / (euro + euro + euro + euro + euro + euro + euro + ".msg"),
         euro + euro + euro + euro + euro + euro + euro, euro + euro + euro + euro + euro + euro},
    };
    // The first case's file lives in this subfolder, and only its base name counts.
    fs::create_directory(dir / "sub");
    // The labels expected after the save and reload, starting with the fixed "unknown" entry.
    std::vector<std::string> inSettings = {"unknown"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        WriteFile(c.path, CanMessageFile(ExampleSet("", 1)));
        // Each load appends one set, so the new set is always at count + 1.
        const int entry = CAMData.count + 1;
        ASSERT_EQ(CFG_LoadFile(c.path.c_str()), 1);
        EXPECT_EQ(std::string(CAMData.entry[entry].name), c.name);
        EXPECT_EQ(ListLabels().back(), c.name);
        inSettings.push_back(c.inSettings);
    }
    const auto saved = dir / "names.svt";
    // Saving and loading again cuts every name to at most 19 bytes, again at a character boundary.
    // Seven 3-byte euro signs (21 bytes) become six (18 bytes).
    ASSERT_EQ(CFG_SaveSVT(saved.c_str()), 1);
    ASSERT_EQ(CFG_LoadFile(saved.c_str()), 1);
    EXPECT_EQ(ListLabels(), inSettings);
}

TEST_F(FilesTest, PortSettingIsTakenFromASettingsFileOnlyWhileThePortIsClosed)
{
    const struct {
        const char* file;
        Bytes bytes;
        std::uint8_t isOpen;
        int port, baud;
    } cases[] = {
        {"a.svt", NewSettingsFile(ExampleImage(1), kBlock, 7, 2400), 0, 7, 2400},
        {"b.svt", NewSettingsFile(ExampleImage(1), kBlock, 7, 2400), 1, 1, 19200},
        {"c.ccs", ConfigurationFile(ExampleImage(1), 7, 2400), 0, 7, 2400},
        // Neither kind moves an open connection.
        {"d.ccs", ConfigurationFile(ExampleImage(1), 7, 2400), 1, 1, 19200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Port 1 at 19200 is set before each case, so a case that must not change the port shows
        // these values.
        RS232Data.port = 1;
        RS232Data.baudRate = 19200;
        RS232Data.isOpen = c.isOpen;
        WriteFile(dir / c.file, c.bytes);
        ASSERT_EQ(CFG_LoadFile((dir / c.file).c_str()), 1);
        EXPECT_EQ(RS232Data.port, c.port);
        EXPECT_EQ(RS232Data.baudRate, c.baud);
    }
}

TEST_F(FilesTest, BlockBytesPastTheFirst159AreNotCovered)
{
    const auto path = dir / "late.svt";
    Bytes file = NewSettingsFile(ExampleImage(1), kBlock);
    // The new file's block starts at byte 97. Block byte 1 + 2 * 78 + 21 = 178 is slot 2's first
    // signal in-use flag, which lies past the 159 covered bytes, so flipping it still loads.
    file[97 + 1 + 2 * 78 + 21] ^= 0x01;  // slot 2, signal 0 in use: block byte 178
    WriteFile(path, file);
    ASSERT_EQ(CFG_LoadFile(path.c_str()), 1);
    // The flipped flag reaches the database unchanged.
    EXPECT_EQ(CAMData.entry[2].signal[0].inUse, ExampleSet("Car", 2).signal[0].inUse ^ 1);
}

TEST_F(FilesTest, RejectedFilesChangeNothing)
{
    // Every part of these files differs from the loaded example, so whatever a rejected
    // file applied would show.
    const Bytes image = ExampleImage(0x0777);
    const Bytes block = Block({ExampleSet("Van", 5)});
    // All three good files share one image, one block and port 9 at 1200 baud. All of them differ
    // from the example, so any part applied by mistake shows up in the capture.
    const Bytes goodNew = NewSettingsFile(image, block, 9, 1200);
    const Bytes goodOld = OldSettingsFile(image, block, 9, 1200);
    const Bytes goodCcs = ConfigurationFile(image, 9, 1200);
    // Flipping bit 6 of one byte spoils exactly that byte.
    auto changed = [](Bytes b, std::size_t at) {
        b[at] ^= 0x40;
        return b;
    };
    auto cut = [](Bytes b, std::size_t size) {
        b.resize(size);
        return b;
    };
    // The old layout's bytes under the new header (CRCs made good): length decides first.
    Bytes newHeaderOldLength = goodOld;
    // Bytes 0 and 2 take the new layout's values. A saved new file begins 0x11 0x20 0x06 0x12.
    newHeaderOldLength[0] = 0x11, newHeaderOldLength[2] = 0x06;
    SealLe(newHeaderOldLength, 0, 89, 89);

    // The open command names the reason in its one popup; loading shows none itself.
    const char* const settings = "not a valid settings file";
    const char* const configuration = "not a valid configuration file";
    const char* const formatError = "File format error";
    const char* const formatError2 = "File format error2";
    const char* const unknownKind = "not a .svt, .ccs or .msg file";
    const struct {
        const char* what;
        const char* file;  // nullptr: no file at all
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"extension in capitals", "x.SVT", goodNew, unknownKind},
        {"unknown extension", "x.txt", goodNew, unknownKind},
        {"no such file", nullptr, {}, "No such file or directory"},
        {"settings file of 2043 bytes", "x.svt", cut(goodOld, 2043), settings},
        {"wrong magic", "x.svt", changed(goodNew, 0), settings},
        {"wrong layout mark", "x.svt", changed(goodNew, 3), settings},
        {"header CRC mismatch", "x.svt", changed(goodNew, 7 + 1), settings},
        {"header CRC bytes changed", "x.svt", changed(goodNew, 96), settings},
        {"block CRC mismatch", "x.svt", changed(goodNew, 97 + 158), settings},
        {"old file, wrong mark", "x.svt", changed(goodOld, 2), settings},
        {"old file, block CRC mismatch", "x.svt", changed(goodOld, 91 + 80), settings},
        {"new header on 2044 bytes", "x.svt", newHeaderOldLength, settings},
        {"configuration, wrong magic", "x.ccs", changed(goodCcs, 1), configuration},
        {"configuration, wrong version", "x.ccs", changed(goodCcs, 2), configuration},
        {"configuration, CRC mismatch", "x.ccs", changed(goodCcs, 50), configuration},
        {"configuration of 96 bytes", "x.ccs", cut(goodCcs, 96), configuration},
        {"message, another format byte", "x.msg", CanMessageFile(ExampleSet("", 1), 0x13), formatError},
        {"message, empty", "x.msg", {}, formatError},
        {"message, format and mode only", "x.msg", cut(CanMessageFile(ExampleSet("", 1)), 2), formatError2},
        {"message, last record short", "x.msg", cut(CanMessageFile(ExampleSet("", 1)), 57), formatError2},
    };
    // The port is closed so that a wrongly accepted file would also change the port settings.
    LoadExample();
    RS232Data.isOpen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case with no file uses a path that is never written.
        const fs::path path = dir / (c.file ? c.file : "missing.svt");
        if (c.file) WriteFile(path, c.bytes);
        // Popups are cleared on each pass, so the check below concerns this load only.
        popups.clear();
        const State before = Capture();
        EXPECT_EQ(CFG_LoadFile(path.c_str()), 0);
        EXPECT_TRUE(Capture() == before);
        EXPECT_EQ(CFG_LastError(), c.reason);
        EXPECT_TRUE(popups.empty());
        // The file is removed so the next case's path starts clean.
        fs::remove(path);
    }
}

TEST_F(FilesTest, FilesCutShortAtAnyLengthAreRefusedAndChangeNothing)
{
    const Bytes image = ExampleImage(0x0777);
    const Bytes block = Block({ExampleSet("Van", 5)});
    const struct {
        const char* file;
        Bytes whole;
        std::size_t shortest;  // every cut below this length is refused
    } cases[] = {
        // From 2044 bytes on, a cut new file is read in the old layout, whose magic it lacks.
        {"x.svt", NewSettingsFile(image, block, 9, 1200), 2050},
        {"x.svt", OldSettingsFile(image, block, 9, 1200), 2044},
        {"x.ccs", ConfigurationFile(image, 9, 1200), 97},
        // The trailing CRC of a CAN message file is never read.
        {"x.msg", CanMessageFile(ExampleSet("", 1)), 58},
    };
    LoadExample();
    RS232Data.isOpen = 0;
    // The state is taken once, so every refused length in every case must leave that same state.
    const State before = Capture();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = dir / c.file;
        for (std::size_t size = 0; size < c.shortest; ++size) {
            WriteFile(path, Bytes(c.whole.begin(), c.whole.begin() + static_cast<std::ptrdiff_t>(size)));
            // ASSERT stops at the first cut that is wrongly accepted and reports its length.
            ASSERT_EQ(CFG_LoadFile(path.c_str()), 0) << size << " bytes";
        }
        EXPECT_TRUE(Capture() == before);
    }
}

TEST_F(FilesTest, OnlyRegularFilesAreReadAndNothingWaitsForAWriter)
{
    const Bytes good = NewSettingsFile(ExampleImage(0x0777), Block({ExampleSet("Van", 5)}));
    // A FIFO without a writer would block a plain open for ever, and /dev/zero never ends.
    const struct {
        const char* what;
        const char* file;
        std::function<void(const fs::path&)> make;
        const char* reason;
    } cases[] = {
        {"FIFO as settings file", "fifo.svt", [](const fs::path& p) { mkfifo(p.c_str(), 0600); }, "not a regular file"},
        {"FIFO as configuration", "fifo.ccs", [](const fs::path& p) { mkfifo(p.c_str(), 0600); }, "not a regular file"},
        {"FIFO as CAN messages", "fifo.msg", [](const fs::path& p) { mkfifo(p.c_str(), 0600); }, "not a regular file"},
        {"device behind a link", "zero.svt", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "not a regular file"},
        {"folder", "folder.svt", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
        {"good file behind a link", "link.svt",
         [&good](const fs::path& p) {
             WriteFile(p.parent_path() / "real.bin", good);
             fs::create_symlink("real.bin", p);
         },
         nullptr},
    };
    LoadExample();
    RS232Data.isOpen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir / c.file;
        c.make(path);
        const State before = Capture();
        EXPECT_EQ(CFG_LoadFile(path.c_str()), c.reason ? 0 : 1);
        // The good file has nothing more to check.
        if (!c.reason) continue;
        EXPECT_EQ(CFG_LastError(), c.reason);
        EXPECT_TRUE(Capture() == before);
        // The import command refuses them silently, as it does a missing file.
        EXPECT_EQ(CFG_ImportMSG(path.c_str(), {false, "Open FIle", false}), 0);
        EXPECT_TRUE(popups.empty());
    }
}

TEST_F(FilesTest, FullDatabaseRefusesAMessageFile)
{
    const auto path = dir / "extra.msg";
    WriteFile(path, CanMessageFile(ExampleSet("", 1)));
    // The same file is loaded kCanDatabaseMax times, filling the database to its limit.
    for (int i = 0; i < kCanDatabaseMax; ++i) ASSERT_EQ(CFG_LoadFile(path.c_str()), 1);
    // The message log is emptied, so the line count below is only what the refused loads add.
    ResetTextBox(apData_pmain, MAIN_MESSAGE_LOG, "");

    const State before = Capture();
    EXPECT_EQ(CFG_LoadFile(path.c_str()), 0);
    EXPECT_TRUE(Capture() == before);
    // Loading keeps the reason for the open command's popup; the import command logs it.
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(CFG_LastError(), "CAN message list is full (24 sets): delete a set before adding another");
    EXPECT_EQ(CFG_ImportMSG(path.c_str(), {false, "Open FIle", false}), 0);
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_NE(LogLines()[0].find("CAN message list is full"), std::string::npos);
    // The list still holds "unknown" plus the 24 sets, with nothing added by either refused load.
    EXPECT_EQ(ListLabels().size(), 25u);
}

TEST_F(FilesTest, SavedSettingsFileEqualsTheGoldenFileAndLoadsBack)
{
    // Port 3 at 19200 baud is part of the golden file, so the saved copy must carry it too.
    const Bytes golden = NewSettingsFile(ExampleImage(0x0123), kBlock, 3, 19200);
    WriteFile(dir / "golden.svt", golden);
    ASSERT_EQ(CFG_LoadFile((dir / "golden.svt").c_str()), 1);
    const State loaded = Capture();

    const auto saved = dir / "saved.svt";
    ASSERT_EQ(CFG_SaveSVT(saved.c_str()), 1);
    // Saving what was loaded must reproduce the golden file byte for byte.
    EXPECT_EQ(ReadFile(saved), golden);

    // Forget everything, then load what was saved.
    fCan_ClearListItem();
    std::memset(&objPedal, 0, sizeof objPedal);
    std::memset(&objCAN, 0, sizeof objCAN);
    std::memset(&objEXT, 0, sizeof objEXT);
    fUTI_SetObj2Table();
    ASSERT_EQ(CFG_LoadFile(saved.c_str()), 1);
    EXPECT_TRUE(Capture() == loaded);
}

TEST_F(FilesTest, SavedSettingsFileAlwaysUsesTheNewLayoutAndCutsLongSetNames)
{
    const auto old = dir / "old.svt";
    // An old-layout file with an empty block is loaded first, so the save below has an old source
    // to start from.
    WriteFile(old, OldSettingsFile(ExampleImage(0x0123), Block({})));
    ASSERT_EQ(CFG_LoadFile(old.c_str()), 1);
    const auto msg = dir / "A set name of more than nineteen characters.msg";
    WriteFile(msg, CanMessageFile(ExampleSet("", 1)));
    ASSERT_EQ(CFG_LoadFile(msg.c_str()), 1);

    const auto saved = dir / "saved.svt";
    ASSERT_EQ(CFG_SaveSVT(saved.c_str()), 1);
    const Bytes bytes = ReadFile(saved);
    ASSERT_EQ(bytes.size(), 2050u);
    // Whatever layout was loaded, the save uses the new 2050-byte layout with this header.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x11, 0x20, 0x06, 0x12}));
    ASSERT_EQ(CFG_LoadFile(saved.c_str()), 1);
    const std::string cut = std::string("A set name of more than nineteen characters").substr(0, 19);
    EXPECT_EQ(ListLabels(), (std::vector<std::string>{"unknown", cut}));
}

TEST_F(FilesTest, FailedSaveReturnsZeroAndLeavesTheOldFileAndNoLeftovers)
{
    const Bytes oldContent = {1, 2, 3};
    // A folder stands where the file should go, so the save cannot replace it.
    fs::create_directory(dir / "target.svt");
    fs::create_directory(dir / "locked");
    WriteFile(dir / "locked" / "keep.svt", oldContent);
    // A read-only folder with one file in it, which a failed save must leave untouched.
    chmod((dir / "locked").c_str(), 0555);
    // Root ignores folder permissions, so that case cannot fail and is skipped.
    const bool rootIgnoresPermissions = geteuid() == 0;

    const struct {
        const char* what;
        fs::path path;
        bool skip;
        const char* reason;
    } cases[] = {
        {"folder does not exist", dir / "nowhere" / "x.svt", false, "No such file or directory"},
        {"target is a folder", dir / "target.svt", false, "Is a directory"},
        {"read-only folder", dir / "locked" / "keep.svt", rootIgnoresPermissions, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.skip) {
            std::printf("[ SKIPPED  ] %s: running as root, which writes into read-only folders\n", c.what);
            continue;
        }
        const fs::path folder = c.path.parent_path();
        // The count of entries in dir shows any temporary file a failed save leaves behind.
        const auto entriesBefore = std::distance(fs::directory_iterator(dir.path), fs::directory_iterator());
        EXPECT_EQ(CFG_SaveSVT(c.path.c_str()), 0);
        EXPECT_EQ(CFG_LastError(), c.reason);
        // The CAN message save must fail the same way and with the same reason.
        EXPECT_EQ(CFG_SaveMSG(c.path.c_str()), 0);
        EXPECT_EQ(CFG_LastError(), c.reason);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), entriesBefore);
    }
    EXPECT_TRUE(fs::is_directory(dir / "target.svt"));
    EXPECT_TRUE(fs::is_empty(dir / "target.svt"));
    EXPECT_EQ(ReadFile(dir / "locked" / "keep.svt"), oldContent);
    if (!rootIgnoresPermissions) {
        // The locked folder must still hold just keep.svt, with no leftover. This is checked only
        // when not running as root, because root's save there would succeed.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "locked"), fs::directory_iterator()), 1);
    }
    // Write permission is restored so the folder can be removed afterwards.
    chmod((dir / "locked").c_str(), 0755);
}

// Runs save with the process's file-size limit lowered to limit bytes, so that the disk
// refuses every write past that point. SIGXFSZ is ignored meanwhile: the write then fails
// with EFBIG instead of ending the process.
int SaveWithFileSizeLimit(rlim_t limit, const std::function<int()>& save)
{
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // SIGXFSZ is ignored before the limit is lowered, so that even the first refused write cannot
    // end the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
    const int result = save();
    // The previous limit and handler are restored even when the save fails, so later tests write
    // normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    return result;
}

TEST_F(FilesTest, SaveCutShortAtAnyByteLeavesThePreviousFileIntact)
{
    const struct {
        const char* file;
        int (*save)(const char*);
        std::size_t size;
    } cases[] = {
        {"kept.svt", CFG_SaveSVT, 2050},
        {"kept.msg", CFG_SaveMSG, 60},
    };
    // The panel holds another configuration than the file on disk.
    LoadExample();
    // A settings-file image is also used as the previous content of the .msg file. It differs from
    // what either save writes, so any overwrite shows.
    const Bytes previous = NewSettingsFile(ExampleImage(0x0777), Block({ExampleSet("Van", 5)}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = dir / c.file;
        WriteFile(path, previous);
        const auto entries = std::distance(fs::directory_iterator(dir.path), fs::directory_iterator());
        // Every limit below the full size refuses some write. Each must fail with "File too
        // large", leave the old file, and add no entry.
        for (std::size_t limit = 0; limit < c.size; ++limit) {
            const int result = SaveWithFileSizeLimit(limit, [&] { return c.save(path.c_str()); });
            ASSERT_EQ(result, 0) << "writes refused after " << limit << " bytes";
            ASSERT_EQ(CFG_LastError(), "File too large") << "writes refused after " << limit << " bytes";
            ASSERT_EQ(ReadFile(path), previous) << "writes refused after " << limit << " bytes";
            ASSERT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), entries)
                << "a partly written file was left behind after " << limit << " bytes";
        }
        // With the limit equal to the output size, the same save succeeds and writes exactly that
        // many bytes.
        EXPECT_EQ(SaveWithFileSizeLimit(c.size, [&] { return c.save(path.c_str()); }), 1);
        EXPECT_EQ(ReadFile(path).size(), c.size);
        fs::remove(path);
    }
}

TEST_F(FilesTest, SaveWritesThroughSymbolicLinksAndTakesEveryValidName)
{
    const std::string longest(255, 'n');  // NAME_MAX: the temporary name must fit beside it
    // 120 + 2 + 123 + 4 = 249 bytes.
    const std::string accented = std::string(120, 'a') + "\xC3\xA9" + std::string(123, 'b') + ".svt";  // 249 bytes
    const struct {
        const char* what;
        std::function<void()> make;
        std::string saveAs;   // inside dir
        std::string written;  // the file that must hold the settings
        int newEntries;       // in dir, from the save: a created file, never a temporary one
    } cases[] = {
        {"link to a file", [this] { WriteFile(dir / "real.svt", {1}), fs::create_symlink("real.svt", dir / "a.svt"); },
         "a.svt", "real.svt", 0},
        {"dangling link", [this] { fs::create_symlink("made.svt", dir / "b.svt"); }, "b.svt", "made.svt", 1},
        {"chain of links into a subfolder",
         [this] {
             fs::create_directory(dir / "sub");
             fs::create_symlink("sub/end.svt", dir / "mid.svt");
             // c.svt points by absolute path to mid.svt, which points relatively into sub. sub is
             // created inside make, before the entries are counted.
             fs::create_symlink(dir / "mid.svt", dir / "c.svt");
         },
         "c.svt", "sub/end.svt", 0},
        {"250-character name", [] {}, std::string(246, 'x') + ".svt", std::string(246, 'x') + ".svt", 1},
        {"255-character name", [] {}, longest, longest, 1},
        {"long name of two-byte characters", [] {}, accented, accented, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const auto before = std::distance(fs::directory_iterator(dir.path), fs::directory_iterator());
        // On failure the message shows CFG_LastError.
        ASSERT_EQ(CFG_SaveSVT((dir / c.saveAs).c_str()), 1) << CFG_LastError();
        EXPECT_EQ(ReadFile(dir / c.written).size(), 2050u);
        if (c.saveAs != c.written) {
            // When the save goes through a link, the link itself must still be a link afterwards.
            EXPECT_TRUE(fs::is_symlink(dir / c.saveAs));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), before + c.newEntries);
    }
    // A loop of links ends nowhere: refused with the system's reason.
    fs::create_symlink("loop2.svt", dir / "loop1.svt");
    fs::create_symlink("loop1.svt", dir / "loop2.svt");
    EXPECT_EQ(CFG_SaveSVT((dir / "loop1.svt").c_str()), 0);
    EXPECT_EQ(CFG_LastError(), "Too many levels of symbolic links");
}

TEST_F(FilesTest, SaveReplacesAnExistingFileAndKeepsItsPermissions)
{
    const auto path = dir / "kept.svt";
    WriteFile(path, {9, 9, 9});
    // The existing file's mode, 0640, must carry over to the replacing file.
    chmod(path.c_str(), 0640);
    ASSERT_EQ(CFG_SaveSVT(path.c_str()), 1);
    EXPECT_EQ(ReadFile(path).size(), 2050u);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The replaced file is the only entry in dir, so nothing temporary is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, CanMessageFileIsWrittenFromThePanelControls)
{
    const struct {
        int enable;
        const char *id, *id2, *mb, *lb, *res;
    } controls[4] = {
        {1, "18F0", "1234", "63", "56", "10"},
        {0, "18fe", "ab", "7", "0", "65535"},
        {1, "G1", "1234x", "300", "-1", "70000"},  // bad hex reads 0; numbers keep their low bits
        {0, "", "", "", "", ""},
    };
    // Control ids for the four signals, indexed alike so row k fills signal k.
    const int enables[] = {MAIN_CAN1_ENABLE, MAIN_CAN2_ENABLE, MAIN_CAN3_ENABLE, MAIN_CAN4_ENABLE};
    const int ids[] = {MAIN_CAN1_ID, MAIN_CAN2_ID, MAIN_CAN3_ID, MAIN_CAN4_ID};
    const int ids2[] = {MAIN_CAN1_ID2, MAIN_CAN2_ID2, MAIN_CAN3_ID2, MAIN_CAN4_ID2};
    const int mbs[] = {MAIN_CAN1_MB, MAIN_CAN2_MB, MAIN_CAN3_MB, MAIN_CAN4_MB};
    const int lbs[] = {MAIN_CAN1_LB, MAIN_CAN2_LB, MAIN_CAN3_LB, MAIN_CAN4_LB};
    const int ress[] = {MAIN_CAN1_RES, MAIN_CAN2_RES, MAIN_CAN3_RES, MAIN_CAN4_RES};
    for (int k = 0; k < 4; ++k) {
        SetCtrlVal(apData_pmain, enables[k], controls[k].enable);
        SetCtrlVal(apData_pmain, ids[k], controls[k].id);
        SetCtrlVal(apData_pmain, ids2[k], controls[k].id2);
        SetCtrlVal(apData_pmain, mbs[k], controls[k].mb);
        SetCtrlVal(apData_pmain, lbs[k], controls[k].lb);
        SetCtrlVal(apData_pmain, ress[k], controls[k].res);
    }
    // The flag control's "1" becomes the file's mode byte.
    SetCtrlVal(apData_pmain, MAIN_CAN_FLAG0, "1");

    // The file is 60 bytes: format 0x11 at 0, mode at 1, four 14-byte records from 2, and the CRC
    // in the last two bytes. Record 4 stays all zero because its controls are empty.
    Bytes golden(60, 0);
    golden[0] = 0x11;
    golden[1] = 1;
    PutFileSignal(golden, 2, {1, 0x1234, 0x18F0, 63, 56, 10});
    PutFileSignal(golden, 16, {0, 0x00AB, 0x18FE, 7, 0, 65535});
    // Row 3 reads as follows: "G1" and "1234x" are bad hex and give 0. "300" keeps its low byte,
    // 300 & 0xFF = 44. "-1" gives 255, and "70000" keeps 70000 & 0xFFFF = 4464.
    PutFileSignal(golden, 30, {1, 0, 0, 44, 255, 70000 & 0xFFFF});
    SealLe(golden, 0, 58, 58);

    const auto path = dir / "out.msg";
    ASSERT_EQ(CFG_SaveMSG(path.c_str()), 1);
    EXPECT_EQ(ReadFile(path), golden);
}

}  // namespace
}  // namespace files
