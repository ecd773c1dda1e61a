// Recordings of test data: one CSV row per record, and reading them back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/diagRecording.h"

namespace {

// Every sample shares the fixed fields below, chosen at the edges of their types (sensor2 at
// 65535, a negative word14), so each round trip also checks those columns; only the six parameters
// vary between rows.
DiagSample Sample(std::uint16_t speedWord, int speedKmh, int pedal, bool pedalError, std::uint8_t in16,
                  std::uint8_t in17)
{
    DiagSample s;
    s.speedWord = speedWord;
    s.word8 = 4660;
    s.sensor1 = 300;
    s.sensor2 = 65535;
    s.word14 = -5;
    s.faultCode = 7;
    s.inputs16 = in16;
    s.inputs17 = in17;
    s.speedKmh = speedKmh;
    s.pedalPercent = pedal;
    s.pedalError = pedalError;
    return s;
}

// Compares only bits 0..3 of inputs17, because a row carries just those four bits of input 17. It
// ignores pedalPercent on a pedal-error row, where the pedal column holds "PEDAL ERROR" in place
// of a number.
bool SameSample(const DiagSample& a, const DiagSample& b)
{
    return a.speedWord == b.speedWord && a.word8 == b.word8 && a.sensor1 == b.sensor1 && a.sensor2 == b.sensor2 &&
           a.word14 == b.word14 && a.faultCode == b.faultCode && a.inputs16 == b.inputs16 &&
           (a.inputs17 & 0x0F) == (b.inputs17 & 0x0F) && a.speedKmh == b.speedKmh && a.pedalError == b.pedalError &&
           (a.pedalError || a.pedalPercent == b.pedalPercent);
}

TEST(DiagRecording, RowsReadBackAsTheyWereWritten)
{
    // A middle row, an all-zero row with a pedal error, and a row at the top of each range: speed
    // word 65535, all eight bits of input 16 and all four kept bits of input 17.
    const std::vector<DiagSample> samples = {
        Sample(22750, 100, 50, false, 0xA5, 0x09),
        Sample(0, 0, 0, true, 0x00, 0x00),
        Sample(65535, 288, 109, false, 0xFF, 0x0F),
    };
    std::string text = fDAG_CsvHeader();
    double elapsed = 0;
    for (const DiagSample& s : samples) {
        // Every row gets the same time text and elapsed grows by 0.016 s a row, so the rows should
        // read back as 0, 0.016 and 0.032.
        text += fDAG_CsvRow(s, "2026-05-01T14:03:59.123+02:00", elapsed);
        elapsed += 0.016;
    }
    std::vector<DiagRow> rows;
    std::string why;
    ASSERT_TRUE(fDAG_ReadRecording(text, rows, why)) << why;
    ASSERT_EQ(rows.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(SameSample(rows[i].sample, samples[i]));
        // Elapsed is written with three decimals (1.5 becomes "1.500"), so half a millisecond of
        // tolerance covers the rounding.
        EXPECT_NEAR(rows[i].elapsedSeconds, 0.016 * double(i), 0.0005);
    }
}

TEST(DiagRecording, HeaderNamesUnitsAndRowsCarryTheFaultText)
{
    const std::string header = fDAG_CsvHeader();
    for (const char* column :
         {"Local time (ISO 8601)", "Elapsed (s)", "Speed word (km/h x 227.5)", "Pedal sensor 1 (counts)", "Fault text",
          "Input 17 bit 3 (0/1)", "Speed (km/h)", "Pedal (%)"})
        EXPECT_NE(header.find(column), std::string::npos) << column;
    const std::string row = fDAG_CsvRow(Sample(22750, 100, 0, true, 0, 0), "t", 1.5);
    // Columns in order: time, elapsed, the six raw numbers, the fault code with its text, eight
    // bits of input 16, four bits of input 17, speed, then pedal. Here the pedal error replaces
    // the percent with its text.
    EXPECT_EQ(row, "t,1.500,22750,4660,300,65535,-5,7,7: PEDAL ERROR,0,0,0,0,0,0,0,0,0,0,0,0,100,PEDAL ERROR\n");
}

TEST(DiagRecording, WhatIsNotARecordingIsRefused)
{
    const std::string header = fDAG_CsvHeader();
    // Each bad row below is followed by this good one, so a refusal comes from the bad row itself.
    // A short row that is last is skipped instead, as the next test shows.
    const std::string good = fDAG_CsvRow(Sample(1, 0, 0, false, 0, 0), "t", 2.0);
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"another program's CSV", "Date,Temperature (C)\n2026-05-01,21.5\n"},
        {"header without its last column", header.substr(0, header.rfind(',')) + "\n"},
        {"a field too few", header + good.substr(0, good.rfind(',')) + "\n" + good},
        {"speed word out of range", header + "t,0.000,65536,0,0,0,0,0,N/A,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n" + good},
        {"input not a bit", header + "t,0.000,1,0,0,0,0,0,N/A,2,0,0,0,0,0,0,0,0,0,0,0,0,0\n" + good},
        {"time runs backwards", header + good + fDAG_CsvRow(Sample(1, 0, 0, false, 0, 0), "t", 1.0)},
        {"quote left open", header + "\"t,0.000\n" + good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with one row so that a refused read can be seen to leave the vector as it was,
        // neither cleared nor appended to.
        std::vector<DiagRow> rows(1);
        std::string why;
        EXPECT_FALSE(fDAG_ReadRecording(c.text, rows, why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(rows.size(), 1u) << "the rows are left as they were";
    }
}

// Only the last row may be incomplete: it is dropped and the read still succeeds, unlike a short
// row that has another row after it.
TEST(DiagRecording, ARowCutShortAtTheEndIsLeftOut)
{
    const std::string row = fDAG_CsvRow(Sample(1, 0, 0, false, 0, 0), "t", 0.0);
    struct Case {
        const char* name;
        std::string text;
        std::size_t rows;
    } cases[] = {
        {"header only", fDAG_CsvHeader(), 0},
        {"cut inside the last row", fDAG_CsvHeader() + row + row.substr(0, 12), 1},
        {"last row without its line end", fDAG_CsvHeader() + row + row.substr(0, row.size() - 1), 2},
        {"Windows line ends", "", 2},
    };
    // Builds mixed line ends. insert puts "\r" before the header's final newline, the first row
    // ends in "\r\n", and the last row keeps its plain "\n".
    cases[3].text =
        fDAG_CsvHeader().insert(fDAG_CsvHeader().size() - 1, "\r") + row.substr(0, row.size() - 1) + "\r\n" + row;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DiagRow> rows;
        std::string why;
        ASSERT_TRUE(fDAG_ReadRecording(c.text, rows, why)) << why;
        EXPECT_EQ(rows.size(), c.rows);
    }
}

}  // namespace
