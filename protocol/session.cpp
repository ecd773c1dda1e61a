/*
 * Keeps the one state of the connection with the controller and changes it only through a table of
 * event, from and to rows, while Close wipes everything back to the start state. Beside the state
 * it holds the request under way and one awaited answer code with its deadline. SES_Await arms
 * that deadline, and a matching SES_Answered or an expired SES_Overdue disarms it. Reaching Lost
 * or Closed drops both the request and the deadline. The two SessionFlag globals read and write
 * the same state as 0 or 1, but their writes set the state directly.
 */
#include "protocol/session.h"

#include <optional>

namespace {

// Only one instance exists, and every function here shares it; a default Session is the start
// state that Close and SES_Reset return to.
struct Session {
    SessionState state = SessionState::Closed;
    bool versionChecked = false;  // of a reconnection
    SessionRequest request = SessionRequest::None;
    // Only an answer with this code clears answerDue; an empty answerDue means nothing is awaited.
    std::uint8_t awaitedAnswer = 0;
    std::optional<std::chrono::steady_clock::time_point> answerDue;
};
Session session;

using S = SessionState;
using E = SessionEvent;

struct Transition {
    E event;
    S from;
    S to;
};
// Every change of state there is; an event from a state not listed for it is ignored.
constexpr Transition kTransitions[] = {
    {E::Open, S::Closed, S::Opening},
    {E::Open, S::Lost, S::Opening},
    {E::OpenFailed, S::Opening, S::Closed},
    {E::VersionAsked, S::Opening, S::AskingVersion},
    {E::VersionAsked, S::Lost, S::Reconnecting},
    // The version answer always asks for the configuration that completes a connection.
    {E::VersionAnswered, S::AskingVersion, S::AskingConfiguration},
    {E::VersionAnswered, S::Closed, S::AskingConfiguration},
    {E::VersionAnswered, S::Opening, S::AskingConfiguration},
    {E::VersionAnswered, S::AskingConfiguration, S::AskingConfiguration},
    {E::VersionAnswered, S::Idle, S::AskingConfiguration},
    {E::Completed, S::AskingConfiguration, S::Idle},
    {E::Completed, S::Reconnecting, S::Idle},
    {E::Watch, S::Closed, S::Lost},
    // Only a controller the tool had connected to, or was taking back, is worth waiting for.
    {E::Lost, S::Idle, S::Lost},
    {E::Lost, S::Reconnecting, S::Lost},
    {E::Lost, S::Opening, S::Closed},
    {E::Lost, S::AskingVersion, S::Closed},
    {E::Lost, S::AskingConfiguration, S::Closed},
};

bool connected(S s) { return s == S::Idle; }

}  // namespace

SessionState SES_State()
{
    // Waiting is never stored: Idle with an armed deadline reads as Waiting until the answer or
    // the timeout clears it.
    if (connected(session.state) && session.answerDue) return S::Waiting;
    return session.state;
}

std::string_view SES_StateName(SessionState state)
{
    constexpr std::string_view kNames[] = {"closed", "opening",   "asking for the version", "asking for the configuration",
                                           "idle",   "waiting", "lost",                   "reconnecting"};
    // Indexed by the enum's numeric value, so this list must follow SessionState's declaration
    // order and cover each value.
    return kNames[static_cast<std::size_t>(state)];
}

bool SES_Connected() { return connected(session.state); }
bool SES_Reconnecting() { return session.state == S::Reconnecting; }
bool SES_ReconnectVersionChecked() { return session.state == S::Reconnecting && session.versionChecked; }
// Outside Reconnecting this clears the flag instead of setting it.
void SES_SetReconnectVersionChecked() { session.versionChecked = session.state == S::Reconnecting; }

void SES_On(SessionEvent event)
{
    if (event == E::Close) {
        session = Session{};
        return;
    }
    // The first row matching both the event and the current state applies; with no such row the
    // call changes nothing, e.g. Completed while Idle.
    for (const Transition& t : kTransitions) {
        if (t.event != event || t.from != session.state) continue;
        session.state = t.to;
        session.versionChecked = false;
        // Nothing asked of a controller that is gone is still awaited.
        if (t.to == S::Lost || t.to == S::Closed) {
            session.request = SessionRequest::None;
            session.answerDue.reset();
        }
        return;
    }
}

SessionRequest SES_Request() { return session.request; }
void SES_SetRequest(SessionRequest request) { session.request = request; }

void SES_Await(std::uint8_t answerCode, std::chrono::steady_clock::time_point due)
{
    session.awaitedAnswer = answerCode;
    session.answerDue = due;
}

void SES_Answered(std::uint8_t answerCode)
{
    if (answerCode == session.awaitedAnswer) session.answerDue.reset();
}

bool SES_Overdue(std::chrono::steady_clock::time_point now)
{
    // Reports a deadline once: with due at t=5s, a call at t=4s returns false and one at t=5s
    // returns true and disarms it, so later calls return false until SES_Await arms it again.
    if (!session.answerDue || now < *session.answerDue) return false;
    session.answerDue.reset();
    return true;
}

bool SES_Awaiting() { return session.answerDue.has_value(); }

void SES_Reset() { session = Session{}; }

SessionFlag bComConnected{SessionFlag::Kind::Connected};
SessionFlag apData_bCheckPort{SessionFlag::Kind::CheckPort};

SessionFlag::operator int() const
{
    return kind_ == Kind::Connected ? (SES_Connected() ? 1 : 0) : (session.state == S::AskingConfiguration ? 1 : 0);
}

SessionFlag& SessionFlag::operator=(int value)
{
    const bool on = value != 0;
    if (kind_ == Kind::Connected) {
        // Writes skip kTransitions and keep the request and deadline; writing 0 changes the state
        // only while the flag reads 1.
        if (on)
            session.state = S::Idle;
        else if (connected(session.state))
            session.state = S::Closed;
    } else {
        if (on)
            session.state = S::AskingConfiguration;
        else if (session.state == S::AskingConfiguration)
            session.state = S::AskingVersion;
    }
    return *this;
}
