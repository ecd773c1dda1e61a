// The line format of the serial link: every frame ends at a line feed, and the controller
// escapes the two special bytes inside its answers. The tool's requests go out unescaped.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr std::uint8_t kLineFeed = 0x0A;
// The controller sends a data byte 0x0A or 0x13 as 0x13 and the byte + 1, so a line feed
// right after an escape byte is data, not a line end.
inline constexpr std::uint8_t kEscape = 0x13;

// Appends the bytes from begin to end to wire as the controller escapes them; no line feed.
inline void appendEscaped(std::vector<std::uint8_t>& wire, const std::uint8_t* begin, const std::uint8_t* end)
{
    for (const std::uint8_t* b = begin; b != end; ++b) {
        if (*b == kLineFeed || *b == kEscape) {
            wire.push_back(kEscape);
            wire.push_back(static_cast<std::uint8_t>(*b + 1));
        } else {
            wire.push_back(*b);
        }
    }
}

// An answer as the controller puts it on the line: escaped, then the line feed.
inline std::vector<std::uint8_t> escapeFrame(const std::vector<std::uint8_t>& frame)
{
    std::vector<std::uint8_t> wire;
    appendEscaped(wire, frame.data(), frame.data() + frame.size());
    wire.push_back(kLineFeed);
    return wire;
}
