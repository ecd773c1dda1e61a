// Frames as the controller puts them on the line.
#pragma once

#include <cstdint>
#include <vector>

#include "link/lineFormat.h"

// A frame on the line: 0x0A and 0x13 escaped (0x13, then the byte plus 1), then the terminator.
inline std::vector<std::uint8_t> Wire(const std::vector<std::uint8_t>& frame) { return escapeFrame(frame); }
