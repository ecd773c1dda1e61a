// A write shows what it will change before it sends anything, and says afterwards whether the
// controller holds what was reviewed: the real program against kesta-sim, through operator
// scripts. Cancelled reviews, a product that does not suit, a byte the controller does not
// keep, a controller changed since it was read, and another controller on the line.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/safety_run.h"

namespace {

// Returns the "review" object of the named dump; if the dump has no such object, Qt's toObject
// gives an empty object, so later lookups read as empty values.
QJsonObject Review(const SafetyRun& r, const std::string& dump) { return r.Dump(dump)["review"].toObject(); }

// Turns a JSON array into Lines in order; an element that is not a string becomes an empty string.
Lines Texts(const QJsonArray& array)
{
    Lines lines;
    for (const QJsonValue& v : array) lines.push_back(v.toString().toStdString());
    return lines;
}

// The first press meets the queued "no" and is cancelled; the second press finds no queued answer
// and goes on to write, so exactly one write reaches the simulator.
TEST(ReviewedWrite, TheReviewListsTheChangesAndCancelSendsNothing)
{
    SafetyRun r("review-cancel");
    ASSERT_TRUE(r.Start());
    r.Run("press onOpenCom\n"
          "wait-log Open COM\n"
          "set MAIN_CRUISE_SPEED1 60\n"
          "answer no\n"
          "press onWriteProgram\n"
          "wait-log Write cancelled\n"
          "dump cancelled.json\n"
          "press onWriteProgram\n"
          "wait-log Written and verified\n"
          "dump written.json\n");
    ASSERT_EQ(r.run.status, 0) << r.run.err;

    EXPECT_TRUE(Contains(r.Log("cancelled.json"), "Write cancelled: nothing was sent to the controller"));
    // Only cruise 1 was set, so the cancelled review holds exactly one row; "before" is the value
    // read from the simulator and "after" the panel's value.
    const QJsonArray rows = Review(r, "cancelled.json")["rows"].toArray();
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows[0].toObject();
    EXPECT_EQ(row["label"].toString(), "Cruise 1 (km/hr)");
    EXPECT_EQ(row["before"].toString(), "50");
    EXPECT_EQ(row["after"].toString(), "60");
    EXPECT_EQ(row["unit"].toString(), "km/h");
    EXPECT_FALSE(row["correction"].toBool());
    // The confirm text reaches stdout with its line breaks escaped, so the C++ literal "\\n"
    // matches a backslash followed by n, not a newline.
    EXPECT_NE(r.run.out.find("confirm: Review write: 1 field changes on the controller. Write?"
                             "\\nCruise 1 (km/hr): 50 -> 60 km/h"),
              std::string::npos)
        << r.run.out;

    // The second, unanswered, went through: one write only, and it was read back.
    const std::vector<files::Bytes> writes = r.Writes();
    ASSERT_EQ(writes.size(), 1u);
    // Offset 22 of the one written image holds cruise 1, compared in the encoding Kmh gives for 60
    // km/h.
    EXPECT_EQ(Word(writes[0], 22), Kmh(60));
    EXPECT_EQ(r.Log("written.json").front(), "Written and verified: 1 change");
    const QJsonObject banner = r.Dump("written.json")["banner"].toObject();
    EXPECT_EQ(banner["state"].toString(), "good");
    EXPECT_EQ(banner["text"].toString(), "Written and verified: 1 change");
}

// With no edits the review still asks, and the unanswered confirm lets the write go out: one
// write, counted as 0 changes.
TEST(ReviewedWrite, NothingToChangeIsSaidAndMayStillBeWritten)
{
    SafetyRun r("review-nothing");
    ASSERT_TRUE(r.Start());
    r.Run("press onOpenCom\n"
          "wait-log Open COM\n"
          "press onWriteProgram\n"
          "wait-log Written and verified\n"
          "dump end.json\n");
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_NE(r.run.out.find("Nothing changes: the controller already holds these values. Write anyway?"),
              std::string::npos);
    EXPECT_EQ(r.Writes().size(), 1u);
    EXPECT_EQ(r.Log("end.json").front(), "Written and verified: 0 changes");
}

// Each product against the simulator's configuration (cruise, limit and CAN): what the review
// warns of, and that the operator's no sends nothing.
TEST(ReviewedWrite, AProductThatDoesNotSuitIsWarnedAndCanBeCancelled)
{
    // One product version per case, with the problem lines its review must list, in order; an
    // empty list means the product suits the configuration.
    struct Case {
        const char* version;
        Lines problems;
    } cases[] = {
        {"S18SIMa1",
         {"Ludra has no preset cruise speeds; the configuration sets them",
          "Ludra has no CAN signals; the configuration sets them"}},
        {"H18SIMa1", {"LudraC has no preset cruise speeds; the configuration sets them"}},
        {"F18SIMa1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SafetyRun r(std::string("product-") + c.version);
        ASSERT_TRUE(r.Start({"--version", c.version}));
        r.Run("press onOpenCom\n"
              "wait-log Open COM\n"
              "answer no\n"
              "press onWriteProgram\n"
              "wait-log Write cancelled\n"
              "dump end.json\n");
        ASSERT_EQ(r.run.status, 0) << r.run.err;
        // The problem lists must match exactly, so F18SIMa1 must show none, and the loop below
        // then checks nothing for it.
        EXPECT_EQ(Texts(Review(r, "end.json")["problems"].toArray()), c.problems);
        for (const std::string& p : c.problems)
            EXPECT_NE(r.run.out.find("\\n! Product: " + p), std::string::npos) << r.run.out;
        // The queued "no" means nothing is sent, whether or not the product had problems.
        EXPECT_TRUE(r.Writes().empty());
    }
}

TEST(ReviewedWrite, AByteTheControllerDidNotKeepIsNamedAfterTheAck)
{
    SafetyRun r("keep-old-byte");
    ASSERT_TRUE(r.Start({"--fault", "keep-old-byte"}));
    r.Run("press onOpenCom\n"
          "wait-log Open COM\n"
          "set MAIN_CRUISE_SPEED1 61\n"
          "press onWriteProgram\n"
          "wait-log Controller holds different values\n"
          "dump end.json\n");
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    // 61 km/h is 13877 (0x3635); 50 km/h was 11375 (0x2C6F): the controller kept 0x2C,
    // and holds 0x2C35, 49.7 km/h.
    const Lines log = r.Log("end.json");
    // Checked before indexing, so a short log fails here instead of reading past the end.
    ASSERT_GE(log.size(), 2u);
    // The log names the value the controller holds, which the comment above gives as 49.7 km/h and
    // which appears here as 50 km/h, not the 61 that was written.
    EXPECT_EQ(log[0], "  Cruise 1 (km/hr): expected 61 km/h, the controller holds 50 km/h");
    EXPECT_EQ(log[1], "Controller holds different values");
    // A mismatch on read-back must not also log the success line.
    EXPECT_FALSE(Contains(log, "Written and verified: 1 change"));
    const QJsonObject banner = r.Dump("end.json")["banner"].toObject();
    EXPECT_EQ(banner["state"].toString(), "bad");
    EXPECT_EQ(banner["text"].toString(), "Controller holds different values");
    // The banner details carry the same line as the log, without its two leading spaces.
    EXPECT_EQ(Texts(banner["details"].toArray()),
              Lines{"Cruise 1 (km/hr): expected 61 km/h, the controller holds 50 km/h"});
}

TEST(ReviewedWrite, AChangeOnTheControllerSinceItWasReadIsShownAndNotWrittenOverUnasked)
{
    SafetyRun r("drift");
    // Under the drift fault, cruise 3 on the controller becomes 90 km/h after the panel read 100.
    ASSERT_TRUE(r.Start({"--fault", "drift"}));
    r.Run("press onOpenCom\n"
          "wait-log Open COM\n"
          "press onWriteProgram\n"
          "wait-log Write cancelled\n"
          "dump refused.json\n"
          "answer yes\n"
          "press onWriteProgram\n"
          "wait-log Written and verified\n"
          "dump written.json\n");
    ASSERT_EQ(r.run.status, 0) << r.run.err;

    // The first press had no queued answer, and the drift review defaults to no, as the
    // "unanswered: no" line below shows; that is why refused.json holds a cancelled review.
    const Lines drift = Texts(Review(r, "refused.json")["drift"].toArray());
    ASSERT_EQ(drift.size(), 1u);
    // The middle of the line holds the time of the read, which differs from run to run, so only
    // the fixed start and end are checked.
    EXPECT_TRUE(drift[0].starts_with("Cruise 3 (km/hr) is 90 km/h on the controller now; it was 100 when read at "))
        << drift[0];
    EXPECT_TRUE(drift[0].ends_with("; writing sets 100")) << drift[0];
    EXPECT_NE(r.run.out.find("confirm: unanswered: no"), std::string::npos);
    // Unanswered, nothing went out; answered yes, the panel's 100 km/h did.
    const std::vector<files::Bytes> writes = r.Writes();
    ASSERT_EQ(writes.size(), 1u);
    // Offset 26 holds cruise 3; the "yes" lets the panel's read value, 100, replace the
    // controller's 90.
    EXPECT_EQ(Word(writes[0], 26), Kmh(100));
}

TEST(ReviewedWrite, AnotherControllerIsNotWritten)
{
    SafetyRun r("swapped");
    // Under the swapped fault, the controller answering at write time is not the one that was
    // read, F18SIMb2 in place of F18SIMa1.
    ASSERT_TRUE(r.Start({"--fault", "swapped"}));
    r.Run("press onOpenCom\n"
          "wait-log Open COM\n"
          "set MAIN_CRUISE_SPEED1 60\n"
          "press onWriteProgram\n"
          "wait-log Another controller\n"
          "dump end.json\n");
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    // No answer was queued, yet nothing is written: the refusal does not depend on the operator,
    // though the confirm is still printed.
    EXPECT_TRUE(r.Writes().empty());
    EXPECT_EQ(r.Log("end.json").front(),
              "Another controller answers (F18SIMb2, connected to F18SIMa1): nothing was written");
    EXPECT_NE(r.run.out.find("confirm: Another controller: "), std::string::npos);
}

}  // namespace
