// The serial driver, on QtSerialPort. Ports are numbered from 1: port n opens the device
// named by the environment variable KESTA_COM<n> when it is set, otherwise /dev/ttyS<n-1>.
// Received bytes are delivered on the user-interface thread through the event loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Results: a negative value is an error.
inline constexpr int RS232_ERR_BAD_PORT = -1;     // port number 0 or below, or not open
inline constexpr int RS232_ERR_OPEN = -2;         // the device could not be opened or set up
inline constexpr int RS232_ERR_WRITE = -3;

// Event mask bits given to a com callback.
inline constexpr int LWRS_RXFLAG = 2;         // the event character arrived
inline constexpr int LWRS_PORT_LOST = 0x100;  // the device went away (adapter pulled, pty closed)

using ComCallbackPtr = void (*)(int port, int eventMask, void* callbackData);

// The device path that port number port stands for ("" for port <= 0).
std::string ComDeviceName(int port);

// Opens and configures the port. Returns 0 on success, a negative value on failure.
int OpenComConfig(int port, const char* deviceName, long baudRate, int parity, int dataBits, int stopBits,
                  int inputQueueSize, int outputQueueSize);
// Calls callback (on the UI thread) whenever eventCharacter arrives, when eventMask has
// LWRS_RXFLAG, and with LWRS_PORT_LOST when the device fails.
int InstallComCallback(int port, int eventMask, int notifyCount, int eventCharacter, ComCallbackPtr callback,
                       void* callbackData);
// Bytes waiting to be read, or a negative value.
int GetInQLen(int port);
// Reads up to count waiting bytes; returns the number read or a negative value.
int ComRd(int port, std::uint8_t* buffer, std::size_t count);
// Queues count bytes for sending; returns the number queued or a negative value.
int ComWrt(int port, const std::uint8_t* buffer, std::size_t count);
int FlushInQ(int port);
int FlushOutQ(int port);
int CloseCom(int port);
