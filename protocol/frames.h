// Frames on the serial line: a complete line taken out of the receive ring and unescaped,
// and a frame put on the line. The controller escapes its answers (0x13 makes the next
// byte data, less one) and never expects a request escaped.
#pragma once

#include <cstdint>

// Takes the next complete line out of the ring and unescapes as much of it as fits into
// out (capacity bytes). Returns its data bytes (more than capacity when it did not fit all),
// or -1 when the ring held no line end after all.
int MSG_TakeFrame(std::uint8_t* out, int capacity);
// Puts length bytes of frame on the line as they are (nothing when the port is closed).
void MSG_SendFrame(const std::uint8_t* frame, int length);
// Builds the three-byte short command (code, body, line feed) in buffer and sends it.
void MSG_SendShortFrame(std::uint8_t* buffer, std::uint8_t code, std::uint8_t body);
