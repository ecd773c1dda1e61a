// The one serial port to the controller: open, close, send, and a 1024-byte receive ring
// filled whenever a line feed arrives, with a count of the complete lines waiting. The ring
// holds whole lines and at most one unfinished line behind them, never a line with a hole.
#pragma once

#include <cstdint>

struct RS232Record {
    std::int32_t port;        // port number to open (1 = first port)
    std::int32_t baudRate;    // as kept in settings files; the link always opens at 19200
    std::uint8_t isOpen;      // 1 while the port is open
    std::uint16_t lineCount;  // line ends put into the ring and not yet consumed
    std::uint8_t ioPort;      // the port number captured at open; all I/O uses it
    std::uint8_t portLost;    // 1 when the driver reported the open port gone (cleared by open and close)
};
extern RS232Record RS232Data;

inline constexpr int kRxRingSize = 1024;
inline constexpr int kRecvEmpty = 254;  // RS232_RecvChar: the ring is empty

// Opens RS232Data.port at 19200 8N1 and empties the ring as RS232_ClearRxBuf does. Success
// shows only in RS232Data.isOpen; a failure is silent.
void RS232_Open();
// Closes the port (both port and ioPort) if it is open. The ring is not touched.
void RS232_Close();
// Writes length bytes of data as they are; *sent (may be null) receives the low byte of the
// count accepted, 0 when closed. Returns the driver's result (negative on error), 0 when closed.
int RS232_SendBlock(const std::uint8_t* data, std::uint8_t length, std::uint8_t* sent);
// Takes the oldest byte of the ring into *ch: returns 0, or kRecvEmpty with *ch untouched.
// Does not lower lineCount.
int RS232_RecvChar(std::uint8_t* ch);
// Empties the ring and sets lineCount to 0; the next byte starts a new line. Returns 0.
int RS232_ClearRxBuf();
// Moves every byte the driver holds (at most 1024) into the ring.
void RS232_Polling();
// The driver's event callback: drains on the line-feed event, flags a lost port.
void RS232_ComCallback(int port, int eventMask, void* callbackData);
// Sets the function called whenever the line is used: a block sent on the open port, a
// complete line received, the port lost. Null (the start state) calls nothing.
void RS232_SetActivityNotify(void (*notify)());
// Sets the function called when the driver has put a complete line into the ring or reported
// the port lost: whoever takes the lines may do so at once. Called after the activity notify.
// Null (the start state) calls nothing.
void RS232_SetLineNotify(void (*notify)());
// Appends one byte to the ring. A line feed ends a line and raises lineCount, unless the byte
// before it was the escape byte 0x13 (which makes the next byte data, whatever it is). When
// the ring is full, the unfinished line is taken back out and the rest of it, up to and
// including its line end, is dropped as it comes: a line that cannot be held whole is
// discarded whole, complete lines already held are kept, and each such line is counted.
void RS232_PutRxChar(std::uint8_t ch);
// Bytes currently held in the ring.
int RS232_InpLen();
// Lines discarded because the ring was full, since the program started.
unsigned long RS232_DiscardedLines();
