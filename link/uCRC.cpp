/*
 * Keeps one running CRC as two bytes shared by all calls and folds each byte in as two table
 * steps, high nibble first; CRC_Init resets it, CRC_Handler continues from it, CRC_Of does both.
 */
#include "link/uCRC.h"

namespace {

constexpr std::uint16_t kSeed = 0xFFFF;

std::uint8_t crcHigh = kSeed >> 8;
std::uint8_t crcLow = kSeed & 0xFF;

void CRC_UpdateNibble(std::uint8_t nibble)
{
    // The CRC's top nibble XOR the input nibble picks the table entry, then the 16-bit value
    // shifts left four bits across both bytes.
    const auto t = static_cast<std::uint8_t>((crcHigh >> 4) ^ nibble);
    crcHigh = static_cast<std::uint8_t>((crcHigh << 4) | (crcLow >> 4));
    crcLow = static_cast<std::uint8_t>(crcLow << 4);
    crcHigh ^= CRC16_LookupHigh[t];
    crcLow ^= CRC16_LookupLow[t];
}

void CRC_UpdateByte(std::uint8_t b)
{
    CRC_UpdateNibble(static_cast<std::uint8_t>(b >> 4));
    CRC_UpdateNibble(static_cast<std::uint8_t>(b & 0x0F));
}

}  // namespace

void CRC_Init()
{
    crcHigh = kSeed >> 8;
    crcLow = kSeed & 0xFF;
}

std::uint16_t CRC_Handler(const std::uint8_t* data, std::uint8_t count)
{
    for (std::uint8_t i = 0; i < count; ++i) CRC_UpdateByte(data[i]);
    return static_cast<std::uint16_t>((crcHigh << 8) | crcLow);
}

std::uint16_t CRC_Of(const std::uint8_t* data, std::uint8_t count)
{
    CRC_Init();
    return CRC_Handler(data, count);
}
