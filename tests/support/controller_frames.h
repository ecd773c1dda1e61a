// Responses as a controller puts them on the line, for tests that feed the receive ring.
#pragma once

#include <cstdint>
#include <vector>

#include "link/uCRC.h"
#include "tests/support/wire.h"

inline std::uint16_t Crc(const std::uint8_t* data, std::size_t size)
{
    CRC_Init();
    return CRC_Handler(data, static_cast<std::uint8_t>(size));
}

// A configuration response carrying image, with its CRC (spoiled on request).
inline std::vector<std::uint8_t> ConfigurationResponse(const std::vector<std::uint8_t>& image, bool goodCrc = true)
{
    std::vector<std::uint8_t> frame{0x04};
    frame.insert(frame.end(), image.begin(), image.end());
    const std::uint16_t crc = static_cast<std::uint16_t>(Crc(image.data(), image.size()) ^ (goodCrc ? 0 : 0x0101));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return Wire(frame);
}

// The controller's answer to a CRC request: the CRC of the image it holds.
inline std::vector<std::uint8_t> CrcResponse(const std::vector<std::uint8_t>& image)
{
    const std::uint16_t crc = Crc(image.data(), image.size());
    return Wire({0x07, static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc & 0xFF)});
}
