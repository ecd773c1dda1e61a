// The one serial port to the controller: open, close, send, and a 1024-byte receive ring
// filled whenever a line feed arrives, with a count of the complete lines waiting.
#pragma once

#include <cstdint>

struct RS232Record {
    std::int32_t port;        // port number to open (1 = first port)
    std::int32_t baudRate;    // as kept in settings files; the link always opens at 19200
    std::uint8_t isOpen;      // 1 while the port is open
    std::uint16_t lineCount;  // line feeds put into the ring and not yet consumed
    std::uint8_t ioPort;      // the port number captured at open; all I/O uses it
};
extern RS232Record RS232Data;

inline constexpr int kRxRingSize = 1024;
inline constexpr int kRecvEmpty = 254;  // RS232_RecvChar: the ring is empty

// Opens RS232Data.port at 19200 8N1. Success shows only in RS232Data.isOpen.
void RS232_Open();
// Closes the port (both port and ioPort) if it is open.
void RS232_Close();
// Writes length bytes; *sent receives the count accepted (0 when closed). Returns the
// driver's result, 0 when closed.
int RS232_SendBlock(const std::uint8_t* data, std::uint8_t length, std::uint8_t* sent);
// Takes the oldest byte of the ring into *ch: 0, or kRecvEmpty (ch untouched).
int RS232_RecvChar(std::uint8_t* ch);
// Empties the ring and sets lineCount to 0. Returns 0.
int RS232_ClearRxBuf();
// Moves every byte the driver holds into the ring.
void RS232_Polling();
// Appends one byte to the ring; dropped when 1024 bytes are held.
void RS232_PutRxChar(std::uint8_t ch);
// Bytes currently held in the ring.
int RS232_InpLen();
