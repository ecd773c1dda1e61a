// Programming commands: the programming flag and the CAN import and export commands.
#include <gtest/gtest.h>

#include "panels/funProgram.h"
#include "toolkit/userint.h"

namespace {

class ProgrammingFlagTest : public ::testing::Test {
protected:
    void SetUp() override { fPRO_GetProgramming(&saved_); }
    void TearDown() override { fPRO_SetProgramming(saved_); }
    static int flag()
    {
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
    onWriteProgram(0, 0, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(flag(), 1);
    // The controller never answered the write; a read must not send the panel's values.
    onReadProgram(0, 0, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(flag(), 0);
}

TEST_F(ProgrammingFlagTest, OtherEventsLeaveTheFlagAlone)
{
    for (int event : {EVENT_GOT_FOCUS, EVENT_LOST_FOCUS, EVENT_VAL_CHANGED}) {
        fPRO_SetProgramming(0);
        onWriteProgram(0, 0, event, nullptr, 0, 0);
        EXPECT_EQ(flag(), 0);
        fPRO_SetProgramming(1);
        onReadProgram(0, 0, event, nullptr, 0, 0);
        EXPECT_EQ(flag(), 1);
    }
}

}  // namespace
