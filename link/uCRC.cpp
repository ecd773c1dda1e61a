#include "link/uCRC.h"

void CRC_Init() {}
std::uint16_t CRC_Handler(const std::uint8_t*, std::uint8_t) { return 0xFFFF; }
