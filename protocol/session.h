// The conversation with one controller as one state: where the connection stands, what was
// asked and is still awaited, and the changes between states in one function (SES_On).
// The connection's flags that the callbacks know (bComConnected, apData_bCheckPort, the
// programming flag) are views of this state.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

enum class SessionState : std::uint8_t {
    Closed,               // no port open, no device watched
    Opening,              // the port is being opened
    AskingVersion,        // the port is open; the controller is asked for its version
    AskingConfiguration,  // it answered; the configuration that completes the connection is asked
    Idle,                 // connected; no answer awaited
    Waiting,              // connected; an answer is awaited (SES_Awaited, SES_Request)
    Lost,                 // the port went away; its device is watched for, to take it back
    Reconnecting,         // the device is open again; its controller is being checked
};

// What the operator's last request asked for, until it is done.
enum class SessionRequest : std::uint8_t {
    None,
    Read,      // the configuration, to show it
    Write,     // the version, then the configuration, to lay the panel over it and send the
               // result; then its ACK
    ReadBack,  // the configuration again after the ACK, to compare with what was written
    Verify,    // the configuration after a different CRC, to name the fields that differ
};

enum class SessionEvent : std::uint8_t {
    Open,             // Closed, Lost -> Opening
    OpenFailed,       // Opening -> Closed
    VersionAsked,     // Opening -> AskingVersion; Lost (the device is back) -> Reconnecting
    VersionAnswered,  // -> AskingConfiguration, from any state but Lost and Reconnecting
    Completed,        // AskingConfiguration, Reconnecting -> Idle: the controller is connected
    Watch,            // Closed -> Lost: the controller's device went away and is watched for
    Lost,             // any open state -> Lost when a controller was (being) connected, else Closed
    Close,            // any -> Closed
};

// The state, with Idle and Waiting told apart by whether an answer is awaited.
SessionState SES_State();
std::string_view SES_StateName(SessionState state);
// Connected to a controller (Idle or Waiting).
bool SES_Connected();
// A lost device is open again and its controller not yet checked.
bool SES_Reconnecting();
// In Reconnecting: the version has been checked and the configuration is awaited.
bool SES_ReconnectVersionChecked();
void SES_SetReconnectVersionChecked();

// Applies event; an event that does not apply to the state changes nothing.
void SES_On(SessionEvent event);

SessionRequest SES_Request();
void SES_SetRequest(SessionRequest request);

// An answer is awaited: its code and when its absence is reported.
void SES_Await(std::uint8_t answerCode, std::chrono::steady_clock::time_point due);
// The answer with this code arrived: the wait ends when it is the one awaited.
void SES_Answered(std::uint8_t answerCode);
// True once, when the awaited answer is overdue at now; the wait ends then.
bool SES_Overdue(std::chrono::steady_clock::time_point now);
bool SES_Awaiting();

// Back to the start: closed, nothing asked, nothing awaited.
void SES_Reset();

// The views the callbacks know: reading one gives the state's flag; setting one moves the
// state as the flag says (1: connected, or asking the configuration; 0: leaves it).
class SessionFlag {
public:
    enum class Kind : std::uint8_t { Connected, CheckPort };
    explicit constexpr SessionFlag(Kind kind) : kind_(kind) {}
    operator int() const;
    SessionFlag& operator=(int value);

private:
    Kind kind_;
};

// 1 from connection completion until the port is closed (SES_Connected).
extern SessionFlag bComConnected;
// 1 from the software-version answer until the connection has been completed
// (SessionState::AskingConfiguration).
extern SessionFlag apData_bCheckPort;
