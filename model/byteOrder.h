// Little-endian 16-bit numbers, as the data files (.svt, .ccs, .msg) store them; the device
// image inside keeps the controller's big-endian order and has its own codec.
#pragma once

#include <cstdint>

inline std::uint16_t getLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline void putLe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
