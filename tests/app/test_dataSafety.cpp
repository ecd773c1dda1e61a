// What the technician set survives: the real program against kesta-sim, driven by operator
// scripts. Odd speeds and the limiter off through write, read, save and load; the change
// lines; the backup of what the controller held; the edit guard answered no and yes; the
// compare commands.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/mConfigure.h"
#include "model/records.h"
#include "tests/model/file_builders.h"
#include "tests/support/kesta_panels.h"
#include "tests/support/run_program.h"
#include "tests/support/safety_run.h"
#include "tests/support/sim_process.h"

namespace fs = std::filesystem;

namespace {

using files::Bytes;
using files::PutBe16;

TEST(DataSafety, OddSpeedsSurviveWriteReadSaveAndLoad)
{
    SafetyRun r("odd-speeds");
    ASSERT_TRUE(r.Start());
    r.Run("press onOpenCom\n"
          "wait-log Open COM\n"
          "set MAIN_CRUISE_SPEED1 55\n"
          "set MAIN_CRUISE_SPEED2 81\n"
          "set MAIN_CRUISE_SPEED3 103\n"
          "set MAIN_LIMIT_SPEED 95\n"
          "press onWriteProgram\n"
          "wait-log ACK\n"
          "press onReadProgram\n"
          "wait-log Get configure OK\n"
          "expect MAIN_CRUISE_SPEED1 55\n"
          "expect MAIN_CRUISE_SPEED2 81\n"
          "expect MAIN_CRUISE_SPEED3 103\n"
          "expect MAIN_LIMIT_SPEED 95\n"
          "press onCheckProgram\n"
          "wait-log Verify OK\n"
          "set MAIN_CRUISE_SPEED1 57\n"
          "file s57.svt\n"
          "press onSaveFile\n"
          "set MAIN_CRUISE_SPEED1 60\n"
          "file s57.svt\n"
          "press onOpenFile\n"
          "expect MAIN_CRUISE_SPEED1 57\n"
          "dump end.json\n");
    ASSERT_EQ(r.run.status, 0) << r.run.err;

    const std::vector<Bytes> writes = r.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(Word(writes[0], 22), Kmh(55));
    EXPECT_EQ(Word(writes[0], 24), Kmh(81));
    EXPECT_EQ(Word(writes[0], 26), Kmh(103));
    EXPECT_EQ(Word(writes[0], 37), Kmh(95));
    // Only what the operator typed changed, in the order of the panel's fields.
    const Lines log = r.Log("end.json");
    const auto ack = std::find(log.begin(), log.end(), "ACK");
    ASSERT_NE(ack, log.end());
    EXPECT_EQ(Lines(ack - 4, ack),
              (Lines{"Changed Speed limit (km/hr): 90 -> 95", "Changed Cruise 3 (km/hr): 100 -> 103",
                     "Changed Cruise 2 (km/hr): 80 -> 81", "Changed Cruise 1 (km/hr): 50 -> 55"}));
    // The guard asked once: before the file replaced the edited 60.
    EXPECT_NE(r.run.out.find("confirm: Unsaved changes: "), std::string::npos);
    EXPECT_EQ(r.Dump("end.json")["panels"].toObject()["MAIN"].toObject()["title"].toString(), "s57.svt - KestaService");
    // Every answer came: the session is connected with nothing left to wait for.
    const QJsonObject session = r.Dump("end.json")["session"].toObject();
    EXPECT_EQ(session["state"].toString(), "idle");
    EXPECT_EQ(session["request"].toString(), "none");
}

// The limiter off: the panel shows no fixed limit, Verify agrees with the controller right
// after connecting, and the write that makes the limit "no limit" says so. The backup holds
// the controller's image byte for byte.
TEST(DataSafety, LimiterOffChangeLinesAndTheBackup)
{
    SafetyRun r("limiter-off");
    Bytes image = files::ExampleImage(0x0123);
    image[44] &= static_cast<std::uint8_t>(~0x20);  // speed limiter off, limit 90 km/h kept
    image[21] |= 0x08;                              // CM byte 1 bit 3 on
    PutBe16(image, 22, 22749);                      // a cruise speed no whole km/h gives
    files::WriteFile(r.dir / "controller.svt", files::NewSettingsFile(image, files::Block({})));
    ASSERT_TRUE(r.Start({"--config", QString::fromStdString((r.dir / "controller.svt").string())}));
    r.Run("press onOpenCom\n"
          "wait-log Open COM\n"
          "expect MAIN_LIMIT_SPEED NO LIMIT\n"
          "expect MAIN_CRUISE_SPEED1 100\n"
          "press onCheckProgram\n"
          "wait-log Verify\n"
          "press onWriteProgram\n"
          "wait-log Written and verified\n"
          "dump end.json\n");
    ASSERT_EQ(r.run.status, 0) << r.run.err;

    const Lines log = r.Log("end.json");
    EXPECT_TRUE(Contains(log, "Verify OK"));
    EXPECT_FALSE(Contains(log, "Different CRC"));
    const auto ack = std::find(log.begin(), log.end(), "ACK");
    ASSERT_NE(ack, log.end());
    EXPECT_EQ(Lines(log.begin(), ack),
              (Lines{"Written and verified: 2 changes", "Changed Speed limit (km/hr): 90 -> NO LIMIT",
                     "Changed CM byte 1 bit 3: 1 -> 0"}));
    // The review marked both as the panel's own corrections, not as edits.
    const QJsonArray rows = r.Dump("end.json")["review"].toObject()["rows"].toArray();
    ASSERT_EQ(rows.size(), 2);
    for (const QJsonValue& row : rows)
        EXPECT_TRUE(row.toObject()["correction"].toBool()) << row.toObject()["label"].toString().toStdString();
    const std::vector<Bytes> writes = r.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(Word(writes[0], 37), kNoFixedLimit);
    EXPECT_EQ(Word(writes[0], 22), 22749) << "unedited: written back exactly";

    // One backup on connecting, one for the write's read; the first is named in the log and
    // holds the image as the controller sent it.
    const std::vector<fs::path> backups = r.Backups();
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_TRUE(Contains(log, "Backup -> " + backups[0].string()));
    EXPECT_NE(backups[0].filename().string().find("_F18SIMa1_"), std::string::npos) << backups[0];
    const Bytes file = files::ReadFile(backups[0]);
    ASSERT_EQ(file.size(), 2050u);
    EXPECT_EQ(Bytes(file.begin() + 7, file.begin() + 7 + kImageNewSize), image);
}

// Each guarded command answered no changes nothing and sends nothing; answered yes it
// replaces the edits.
TEST(DataSafety, EditGuardAnsweredNoAndYes)
{
    SafetyRun r("guard");
    files::WriteFile(r.dir / "other.svt", files::NewSettingsFile(files::ExampleImage(0x0123), files::Block({})));
    ASSERT_TRUE(r.Start());
    // P10 is stored whatever the product's features, so typing it edits the image.
    r.Run("set MAIN_PEDAL_P10 777\n"
          "commit MAIN_PEDAL_P10\n"
          "dump edited.json\n"
          "answer no\n"
          "press onOpenCom\n"
          "wait 300\n"
          "expect MAIN_COM_LED 0\n"
          "answer yes\n"
          "press onOpenCom\n"
          "wait-log Open COM\n"
          "expect MAIN_PEDAL_P10 19\n"
          "set MAIN_PEDAL_P10 777\n"
          "answer no\n"
          "press onReadProgram\n"
          "wait 300\n"
          "expect MAIN_PEDAL_P10 777\n"
          "answer yes\n"
          "press onReadProgram\n"
          "wait-log Get configure OK\n"
          "expect MAIN_PEDAL_P10 19\n"
          "set MAIN_PEDAL_P10 777\n"
          "answer no\n"
          "file other.svt\n"
          "press onOpenFile\n"
          "expect MAIN_PEDAL_P10 777\n"
          "answer yes\n"
          "file other.svt\n"
          "press onOpenFile\n"
          "expect MAIN_PEDAL_P10 291\n"
          "dump opened.json\n"
          "set MAIN_PEDAL_P10 777\n"
          "answer no\n"
          "press onExit\n"
          "expect MAIN_PEDAL_P10 777\n"
          "dump stayed.json\n"
          "answer yes\n"
          "press onExit\n"
          "expect MAIN_PEDAL_P10 a line after the exit, which never runs\n");
    ASSERT_EQ(r.run.status, 0) << r.run.err;

    std::size_t questions = 0;
    for (std::size_t at = 0; (at = r.run.out.find("confirm: Unsaved changes: ", at)) != std::string::npos; ++at)
        ++questions;
    EXPECT_EQ(questions, 8u);
    // Connect and Read answered no sent nothing: one connection, one read.
    EXPECT_EQ(r.sim.Requests(), (std::vector<std::string>{"05 04 0A", "63 00 0A", "63 00 0A"}));
    const auto title = [&r](const std::string& dump) {
        return r.Dump(dump)["panels"].toObject()["MAIN"].toObject()["title"].toString().toStdString();
    };
    EXPECT_EQ(title("edited.json"), "*KestaService");
    EXPECT_EQ(title("opened.json"), "other.svt - KestaService");
    EXPECT_TRUE(r.Dump("stayed.json")["panels"].toObject()["MAIN"].toObject()["visible"].toBool());
}

TEST(DataSafety, CompareCommandsWithEqualDifferentAndRefusedFiles)
{
    SafetyRun r("compare");
    Bytes image = files::ExampleImage(0x0123);
    Bytes old(image.begin(), image.begin() + kImageOldSize);
    Bytes otherOld = old;
    PutBe16(otherOld, 37, Kmh(100));  // speed limit 100 km/h instead of 90
    Bytes bad = files::ConfigurationFile(old);
    bad[30] ^= 0xFF;
    files::WriteFile(r.dir / "panel.ccs", files::ConfigurationFile(old));
    files::WriteFile(r.dir / "other.ccs", files::ConfigurationFile(otherOld));
    files::WriteFile(r.dir / "bad.ccs", bad);
    Bytes otherNew = image;
    PutBe16(otherNew, 1, 0x0124);  // P10
    // The panel came from a configuration file, which has no P30, P31 and Ext word 4.
    std::fill(otherNew.begin() + kImageOldSize, otherNew.end(), 0);
    files::WriteFile(r.dir / "other.svt", files::NewSettingsFile(otherNew, files::Block({})));
    files::WriteFile(r.dir / "bad.svt", {0x11, 0x20, 0x06, 0x12});
    r.Run("file panel.ccs\n"
          "press onOpenFile\n"
          "file panel.svt\n"
          "press onSaveFile\n"
          "file panel.ccs\n"
          "press onLoadCCS\n"
          "file other.ccs\n"
          "press onLoadCCS\n"
          "file bad.ccs\n"
          "press onLoadCCS\n"
          "file panel.svt\n"
          "press onLoadSVT\n"
          "file other.svt\n"
          "press onLoadSVT\n"
          "file bad.svt\n"
          "press onLoadSVT\n"
          "expect MAIN_LIMIT_SPEED 90\n"
          "expect MAIN_PEDAL_P10 291\n"
          "dump end.json\n");
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const std::string expected = "popup: Compare: No differences\n"
                                 "popup: Compare: Speed limit (km/hr): panel 90, file 100\n"
                                 "popup: Open File: Open failed\\nbad.ccs: not a valid configuration file\n"
                                 "popup: Compare: No differences\n"
                                 "popup: Compare: P10: panel 291, file 292\n"
                                 "popup: Open File: Open failed\\nbad.svt: not a valid settings file\n";
    EXPECT_NE(r.run.out.find(expected), std::string::npos) << r.run.out;
    const QJsonObject controls = r.Dump("end.json")["controls"].toObject();
    EXPECT_EQ(controls["MAIN_BTN_COMPARE_CCS"].toObject()["label"].toString(), "Compare with .ccs…");
    EXPECT_EQ(controls["MAIN_BTN_COMPARE_SVT"].toObject()["label"].toString(), "Compare with .svt…");
}

}  // namespace
