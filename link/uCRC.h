// CRC-16/CCITT-FALSE (polynomial 0x1021, initial 0xFFFF, no reflection, no final XOR),
// computed a nibble at a time. Guards configuration images on the serial line and in
// the settings files. One shared running value: computations never interleave.
#pragma once

#include <cstdint>

// Sets the running value to 0xFFFF.
void CRC_Init();

// Folds count bytes into the running value (without resetting it) and returns it.
std::uint16_t CRC_Handler(const std::uint8_t* data, std::uint8_t count);
