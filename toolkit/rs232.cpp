/*
 * Every call fails: a port device name is empty, opening returns RS232_ERR_OPEN, and each other
 * call returns RS232_ERR_BAD_PORT, so no port ever opens.
 */
#include "toolkit/rs232.h"

std::string ComDeviceName(int) { return {}; }
int OpenComConfig(int, const char*, long, int, int, int, int, int) { return RS232_ERR_OPEN; }
int InstallComCallback(int, int, int, int, ComCallbackPtr, void*) { return RS232_ERR_BAD_PORT; }
int GetInQLen(int) { return RS232_ERR_BAD_PORT; }
int ComRd(int, std::uint8_t*, std::size_t) { return RS232_ERR_BAD_PORT; }
int ComWrt(int, const std::uint8_t*, std::size_t) { return RS232_ERR_BAD_PORT; }
int FlushInQ(int) { return RS232_ERR_BAD_PORT; }
int FlushOutQ(int) { return RS232_ERR_BAD_PORT; }
int CloseCom(int) { return RS232_ERR_BAD_PORT; }
