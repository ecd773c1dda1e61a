// The serial driver, on QtSerialPort. Ports are numbered from 1 to 255: port n opens the
// device named by the environment variable KESTA_COM<n> when it is set, otherwise the
// device the operator assigned to it (serial/comports.h), otherwise /dev/ttyS<n-1>. Received bytes are delivered on the user-interface thread through the
// event loop, so a Qt application object must exist before a port is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Results: a negative value is an error.
inline constexpr int RS232_ERR_BAD_PORT = -1;  // port number outside 1..255, or not open
inline constexpr int RS232_ERR_OPEN = -2;      // the device could not be opened or set up
inline constexpr int RS232_ERR_WRITE = -3;     // the device refused the data
inline constexpr int RS232_ERR_SETTING = -4;   // parity, data bits or stop bits not supported

inline constexpr int kHighestComPort = 255;

// Event mask bits given to a com callback.
inline constexpr int LWRS_RXFLAG = 2;         // the event character arrived
inline constexpr int LWRS_PORT_LOST = 0x100;  // the device went away (adapter pulled, pty closed)

using ComCallbackPtr = void (*)(int port, int eventMask, void* callbackData);

// The device path that port number port stands for ("" for a port outside 1..255).
std::string ComDeviceName(int port);

// Opens and configures port (closing it first if it is open). deviceName "" means
// ComDeviceName(port). parity 0 none, 1 odd, 2 even, 3 mark, 4 space; dataBits 5..8;
// stopBits 1 or 2. inputQueueSize bounds the bytes held unread (the oldest are dropped
// beyond it). Returns 0 on success, a negative value on failure.
int OpenComConfig(int port, const char* deviceName, long baudRate, int parity, int dataBits, int stopBits,
                  int inputQueueSize, int outputQueueSize);
// Calls callback on the UI thread: with LWRS_RXFLAG whenever eventCharacter arrives (when
// eventMask has LWRS_RXFLAG), once for each, while it is the newest byte queued, so that a
// reader called back never finds it pushed out of a full queue; and once with LWRS_PORT_LOST
// when the device fails, after which the port reads and writes nothing until it is closed.
// notifyCount is accepted and unused. Returns 0, or RS232_ERR_BAD_PORT when the port is not open.
int InstallComCallback(int port, int eventMask, int notifyCount, int eventCharacter, ComCallbackPtr callback,
                       void* callbackData);
// Bytes waiting to be read, or a negative value.
int GetInQLen(int port);
// Reads up to count waiting bytes into buffer; returns the number read or a negative value.
int ComRd(int port, std::uint8_t* buffer, std::size_t count);
// Queues count bytes for sending and starts sending them; returns the number queued or a
// negative value.
int ComWrt(int port, const std::uint8_t* buffer, std::size_t count);
// Discard what is waiting to be read, or what has not been sent yet. 0 or a negative value.
int FlushInQ(int port);
int FlushOutQ(int port);
// Closes the port. 0, or RS232_ERR_BAD_PORT when it was not open.
int CloseCom(int port);
