// The conversation with the controller: request senders, the response dispatcher and its
// handlers, and what it tells the program around it (MsgView).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/config.h"
#include "protocol/session.h"

inline constexpr int kFrameBufferSize = 92;
inline constexpr int kTestRecordSize = 29;

// Last received frame, and the buffer every outgoing frame is built in.
extern std::uint8_t APP_INMESSAGE[kFrameBufferSize];

// Latest test-data record (offsets 0..28); the multi-byte numbers at offsets 1, 6, 8, 10,
// 12 and 14 are held in host order, everything else as received.
extern std::uint8_t APP_COM_PRINT[kTestRecordSize];
// The 16-bit number at offset (1, 6, 8, 10, 12 or 14) of the latest test record.
std::uint16_t MSG_RecordWord(int offset);

// The connected controller's identity.
using MsgRecord = ProductIdentity;
extern MsgRecord MSGData;

// apData_bCheckPort, bComConnected: views of the session's state (protocol/session.h).

using MsgHandlerPtr = void (*)(std::uint8_t* frame);
// How a received frame is held against its known form. Lengths count the data bytes after
// unescaping, the code included, the line end not.
enum class MsgLengthRule : std::uint8_t {
    Exact,          // exactly length bytes
    AtLeast,        // length bytes or more; the handler reads the first length
    Configuration,  // code, image and CRC of the current image layout (length is 0)
};
struct MsgCallbackEntry {
    std::uint8_t code;
    std::uint8_t length;
    MsgLengthRule rule;
    MsgHandlerPtr handler;
};
extern const MsgCallbackEntry APP_CALLBACKS[7];

// What the dispatcher has done with the complete lines it took since the program started.
struct MsgFrameCounts {
    unsigned long handled;  // passed to their handler
    unsigned long refused;  // a known code not in its known form, an empty line, or over 90 data bytes
    unsigned long unknown;  // a code no handler takes
};
MsgFrameCounts MSG_FrameCounts();
// Sets the function called after each frame's handler has returned, with the frame's code
// (the frame itself is still in APP_INMESSAGE). Null (the start state) calls nothing.
void MSG_SetHandledObserver(void (*observer)(std::uint8_t code));

// ---- senders: each writes exactly one frame (nothing when the port is closed) ----
void MSG_Send_get_SW_version();
void MSG_Send_Get_Configuration();
void MSG_Send_Configuration();
void MSG_Send_Get_CRC();
void MSG_Send_DebugCommand(std::uint8_t on);

// Takes every complete line waiting in the receive ring, oldest first, and passes each that
// is in the known form of its code to that code's handler; the others are counted and
// dropped. An unfinished line stays in the ring until its line end arrives.
void MSG_Handler();

// ---- what the controller holds, and what a write did --------------------------------------

// The controller as last seen: its version answer and the configuration last read from it
// (or written to it and read back), with when. A write compares what the controller holds
// then with this, so that a change made meanwhile is seen before it is written over.
struct KnownController {
    bool known = false;   // a configuration has been read since connecting
    std::string version;  // the eight characters of the version answer at connect
    Config config;        // source Controller
    ImageLayout layout = ImageLayout::New;
    std::chrono::system_clock::time_point readAt{};
};
const KnownController& MSG_KnownController();

// What a write is about to do, shown to the operator before anything is sent.
struct WriteReview {
    ImageLayout layout = ImageLayout::New;
    std::vector<FieldChange> changes;   // controller now -> to be written, in the panel's order
    std::vector<bool> corrections;      // per change: made by a rule of the panel, not by an edit
    std::vector<std::string> drift;     // fields changed on the controller since it was read
    bool undoesDrift = false;           // the write puts one of those back as it was
    std::vector<std::string> problems;  // what does not suit the connected product
};
// The review of the last write offered (empty before the first).
const WriteReview& MSG_LastReview();

// The outcome of an operation, for the status banner.
enum class OutcomeTone : std::uint8_t { None, Info, Good, Warning, Bad };
struct MsgOutcome {
    OutcomeTone tone = OutcomeTone::None;
    std::string text;                  // one line: "Written and verified: 3 changes"
    std::vector<std::string> details;  // the fields that differ, one per line
};

// What the conversation tells the program around it. A member left null is not told.
struct MsgView {
    void (*showVersion)(std::string_view version) = nullptr;  // a version answer, when connecting
    void (*connected)() = nullptr;                            // the connection is complete
    // The controller's configuration, read on connect or by a read; the view shows it (makes
    // it the current one) or keeps what the panel holds.
    void (*configurationRead)(const Config& fromController) = nullptr;
    // Returns the configuration to write: what the operator set laid over the controller's.
    Config (*takePanel)(const Config& fromController) = nullptr;
    // Before a write is sent; true sends it. Null sends without asking.
    bool (*reviewWrite)(const WriteReview& review) = nullptr;
    // A write or verify finds another controller than the one connected (its version answer
    // differs); true reads it as a new connection, false leaves everything as it is.
    bool (*otherController)(std::string_view seen, std::string_view connected) = nullptr;
    void (*written)() = nullptr;                           // the controller acknowledged the configuration written
    void (*outcome)(const MsgOutcome& outcome) = nullptr;  // a write, read-back or verify ended
    void (*backup)(const std::uint8_t* image, int size) = nullptr;  // a configuration as it arrived
    void (*testRecord)() = nullptr;                                 // a test record (in APP_COM_PRINT)
    void (*reconnectVersion)(std::string_view version) = nullptr;   // the version, reconnecting
    void (*reconnectConfiguration)(bool same) = nullptr;            // the configuration, reconnecting: as last known?
    void (*framesHandled)() = nullptr;                              // after each run of the dispatcher
};
void MSG_SetView(const MsgView& view);

// The operator's commands on the conversation. A write first asks the version (another
// controller is not written), then the configuration; the review comes between that answer
// and the send; the ACK is followed by a read-back. A verify asks the CRC, and reads the
// configuration back when it differs, to name the fields.
void MSG_StartRead();
// Forgets the controller, the last review and any write under way; part of the program's
// reset to its start state.
void MSG_Reset();
void MSG_StartWrite();
void MSG_StartVerify();
