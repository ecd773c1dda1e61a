// The session: every change of state the conversation with a controller goes through, and
// the flags the callbacks know as views of it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "protocol/session.h"

namespace {

using S = SessionState;
using E = SessionEvent;

// The session state is global, so every test starts from a reset and leaves one behind for the
// next.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { SES_Reset(); }
    void TearDown() override { SES_Reset(); }
};

TEST_F(SessionTest, EventsMoveTheStateOnlyWhereTheyApply)
{
    struct Case {
        const char* name;
        std::vector<E> events;
        S state;
    };
    // Each case replays its events from a reset session. An event that does not apply in the
    // current state leaves it as it is: Completed straight after VersionAsked stays in
    // AskingVersion, and VersionAnswered during a reconnection stays in Reconnecting.
    const Case cases[] = {
        {"start", {}, S::Closed},
        {"connect", {E::Open, E::VersionAsked, E::VersionAnswered, E::Completed}, S::Idle},
        {"no port", {E::Open, E::OpenFailed}, S::Closed},
        {"lost while connected", {E::Open, E::VersionAsked, E::VersionAnswered, E::Completed, E::Lost}, S::Lost},
        {"lost before the controller answered", {E::Open, E::VersionAsked, E::Lost}, S::Closed},
        {"back after a loss", {E::Open, E::VersionAsked, E::VersionAnswered, E::Completed, E::Lost, E::VersionAsked},
         S::Reconnecting},
        {"taken back", {E::Open, E::VersionAsked, E::VersionAnswered, E::Completed, E::Lost, E::VersionAsked,
                        E::Completed},
         S::Idle},
        {"a version answer does not end a reconnection",
         {E::Open, E::VersionAsked, E::VersionAnswered, E::Completed, E::Lost, E::VersionAsked, E::VersionAnswered},
         S::Reconnecting},
        {"a closed port watches for its lost device", {E::Watch}, S::Lost},
        {"completing needs the configuration asked", {E::Open, E::VersionAsked, E::Completed}, S::AskingVersion},
        {"close from anywhere", {E::Open, E::VersionAsked, E::VersionAnswered, E::Completed, E::Close}, S::Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SES_Reset();
        for (const E e : c.events) SES_On(e);
        // Comparing the names rather than the enum values makes a failure print readable states.
        EXPECT_EQ(SES_StateName(SES_State()), SES_StateName(c.state));
    }
}

TEST_F(SessionTest, AnAwaitedAnswerMakesAConnectedSessionWaitUntilItComesOrIsOverdue)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    for (const E e : {E::Open, E::VersionAsked, E::VersionAnswered, E::Completed}) SES_On(e);
    // Awaiting a reply code with a deadline turns a connected Idle session into Waiting.
    SES_Await(0x07, now + std::chrono::seconds(2));
    EXPECT_EQ(SES_State(), S::Waiting);
    SES_Answered(0x06);  // a test record says nothing about the request
    EXPECT_EQ(SES_State(), S::Waiting);
    EXPECT_FALSE(SES_Overdue(now + std::chrono::seconds(1)));
    // The answer counts as overdue once the time reaches the deadline itself, not only after it.
    EXPECT_TRUE(SES_Overdue(now + std::chrono::seconds(2)));
    // The first overdue report ends the wait and returns the session to Idle, so every later check
    // is false.
    EXPECT_FALSE(SES_Overdue(now + std::chrono::seconds(3))) << "an overdue answer is reported once";
    EXPECT_EQ(SES_State(), S::Idle);

    SES_Await(0x07, now + std::chrono::seconds(2));
    // The awaited reply code ends the wait at once.
    SES_Answered(0x07);
    EXPECT_EQ(SES_State(), S::Idle);
}

TEST_F(SessionTest, ALostControllerTakesItsRequestAndItsWaitAlong)
{
    for (const E e : {E::Open, E::VersionAsked, E::VersionAnswered, E::Completed}) SES_On(e);
    SES_SetRequest(SessionRequest::Write);
    SES_Await(0x03, std::chrono::steady_clock::now());
    // Losing the controller clears both the pending request and the awaited answer.
    SES_On(E::Lost);
    EXPECT_EQ(SES_Request(), SessionRequest::None);
    EXPECT_FALSE(SES_Awaiting());
}

TEST_F(SessionTest, TheCallbacksFlagsReadAndSetTheState)
{
    // Both flags behave as views of the session state: reading them derives a value from the
    // state, and writing them moves it.
    EXPECT_EQ(bComConnected, 0);
    apData_bCheckPort = 1;
    // Setting the check-port flag on a closed session starts asking for the configuration.
    EXPECT_EQ(SES_State(), S::AskingConfiguration);
    EXPECT_EQ(apData_bCheckPort, 1);
    bComConnected = 1;
    EXPECT_EQ(SES_State(), S::Idle);
    // Once connected, the check-port flag reads 0, because Idle is not AskingConfiguration.
    EXPECT_EQ(apData_bCheckPort, 0);
    apData_bCheckPort = 0;  // says nothing about a connected session
    EXPECT_EQ(bComConnected, 1);
    bComConnected = 0;
    // Clearing the connected flag closes the session from Idle.
    EXPECT_EQ(SES_State(), S::Closed);
}

TEST_F(SessionTest, AReconnectionChecksTheVersionBeforeTheConfiguration)
{
    // Outside Reconnecting the setter has no effect; Watch then VersionAsked reaches Reconnecting,
    // and that reconnection starts with the flag unset.
    SES_SetReconnectVersionChecked();
    EXPECT_FALSE(SES_ReconnectVersionChecked()) << "only inside a reconnection";
    for (const E e : {E::Watch, E::VersionAsked}) SES_On(e);
    EXPECT_FALSE(SES_ReconnectVersionChecked());
    SES_SetReconnectVersionChecked();
    EXPECT_TRUE(SES_ReconnectVersionChecked());
}

}  // namespace
