// Frames as the controller puts them on the line.
#pragma once

#include <cstdint>
#include <vector>

// A frame on the line: 0x0A and 0x13 escaped (0x13, then the byte plus 1), then the terminator.
inline std::vector<std::uint8_t> Wire(const std::vector<std::uint8_t>& frame)
{
    std::vector<std::uint8_t> wire;
    for (std::uint8_t b : frame) {
        if (b == 0x0A || b == 0x13) {
            wire.push_back(0x13);
            wire.push_back(static_cast<std::uint8_t>(b + 1));
        } else {
            wire.push_back(b);
        }
    }
    wire.push_back(0x0A);
    return wire;
}
