// The message log's own model: time stamps, the cut of long lines, the bound of a long
// session, and the observer that shows each line.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "model/messageLog.h"

namespace {

// Lines handed to the observer, in the order it received them; SetUp empties it so each test
// compares only its own lines.
std::vector<std::string> seen;
void remember(const std::string& line) { seen.push_back(line); }

class MessageLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is cleared before the observer is installed, so lines left by an earlier test
        // never reach seen.
        LOG_Clear();
        seen.clear();
        LOG_SetObserver(remember);
    }
    void TearDown() override
    {
        // The observer is removed before clearing, so the global callback never outlives the
        // fixture that owns seen.
        LOG_SetObserver(nullptr);
        LOG_Clear();
    }
};

TEST_F(MessageLogTest, EachLineIsStampedKeptAndShown)
{
    LOG_Add("Open COM");
    LOG_AddUnstamped("fail to open COM port");
    ASSERT_EQ(LOG_Lines().size(), 2u);
    // The time varies, so only the HH:MM:SS form of the stamp and the single space before the text
    // are checked.
    EXPECT_TRUE(std::regex_match(LOG_Lines()[0], std::regex(R"(\d\d:\d\d:\d\d Open COM)"))) << LOG_Lines()[0];
    EXPECT_EQ(LOG_Lines()[1], "fail to open COM port");
    EXPECT_EQ(seen, std::vector<std::string>(LOG_Lines().begin(), LOG_Lines().end()));
}

TEST_F(MessageLogTest, ALongLineIsCutAndALongSessionKeepsItsNewestLines)
{
    LOG_Add(std::string(400, 'x'));
    // The stored line, stamp included, is 299 characters long.
    EXPECT_EQ(LOG_Lines().back().size(), 299u);
    for (std::size_t i = 0; i < kLogKeptLines + 10; ++i) LOG_AddUnstamped(std::to_string(i));
    EXPECT_EQ(LOG_Lines().size(), kLogKeptLines);
    // The log then holds kLogKeptLines + 11 lines, so the eleven oldest drop out: the long line
    // and "0" to "9".
    EXPECT_EQ(LOG_Lines().back(), std::to_string(kLogKeptLines + 9));
    EXPECT_EQ(LOG_Lines().front(), "10");
}

}  // namespace
