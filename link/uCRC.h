// CRC-16/CCITT-FALSE (polynomial 0x1021, initial 0xFFFF, no reflection, no final XOR),
// computed a nibble at a time. Guards configuration images on the serial line and in
// the settings files. One shared running value: computations never interleave.
#pragma once

#include <array>
#include <cstdint>

namespace crc_detail {

inline constexpr std::uint16_t kPolynomial = 0x1021;

// The word i << 12 after four shifts through the polynomial.
constexpr std::uint16_t NibbleWord(unsigned i)
{
    auto w = static_cast<std::uint16_t>(i << 12);
    for (int bit = 0; bit < 4; ++bit) w = static_cast<std::uint16_t>((w & 0x8000) ? (w << 1) ^ kPolynomial : (w << 1));
    return w;
}

template <int Shift>
constexpr std::array<std::uint8_t, 16> NibbleTable()
{
    std::array<std::uint8_t, 16> t{};
    for (unsigned i = 0; i < 16; ++i) t[i] = static_cast<std::uint8_t>(NibbleWord(i) >> Shift);
    return t;
}

}  // namespace crc_detail

// Entry i of the pair is the high and low byte of the CRC step for the nibble value i.
inline constexpr std::array<std::uint8_t, 16> CRC16_LookupHigh = crc_detail::NibbleTable<8>();
inline constexpr std::array<std::uint8_t, 16> CRC16_LookupLow = crc_detail::NibbleTable<0>();

// Sets the running value to 0xFFFF.
void CRC_Init();

// Folds count bytes of data into the running value (without resetting it) and returns the
// running value, high byte first. data may be null only when count is 0.
std::uint16_t CRC_Handler(const std::uint8_t* data, std::uint8_t count);

// The CRC of count bytes of data on their own (CRC_Init, then CRC_Handler): the one way the
// images, the files and the simulator compute it.
std::uint16_t CRC_Of(const std::uint8_t* data, std::uint8_t count);
