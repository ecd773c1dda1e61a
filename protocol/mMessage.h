// The conversation with the controller: request senders, the response dispatcher and its
// handlers, and what it tells the program around it (MsgView).
#pragma once

#include <cstdint>
#include <string_view>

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


// What the conversation tells the program around it. A member left null is not told.
struct MsgView {
    void (*showVersion)(std::string_view version) = nullptr;  // a version answer, when connecting
    void (*connected)() = nullptr;                             // the connection is complete
    void (*configurationRead)() = nullptr;  // the controller's configuration is now the current one
    void (*takePanel)() = nullptr;          // lay what the operator set over the configuration read
    void (*written)() = nullptr;            // the controller acknowledged the configuration written
    void (*backup)(const std::uint8_t* image, int size) = nullptr;  // a configuration as it arrived
    void (*testRecord)() = nullptr;                                 // a test record (in APP_COM_PRINT)
    void (*reconnectVersion)(std::string_view version) = nullptr;   // the version, reconnecting
    void (*reconnectConfiguration)(bool same) = nullptr;  // the configuration, reconnecting: as last known?
    void (*framesHandled)() = nullptr;                    // after each run of the dispatcher
};
void MSG_SetView(const MsgView& view);
