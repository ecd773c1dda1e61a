#include "model/mConfigure.h"

std::uint16_t bOldver;

void CFG_GetData(std::uint8_t*) {}
void CFG_GetOldData(std::uint8_t*) {}
void CFG_SetData(std::uint8_t*) {}
void CFG_SetOldData(std::uint8_t*) {}
void CFG_GetExt(std::uint8_t*) {}
void CFG_SetExt(std::uint8_t*) {}
int CFG_LoadFile(const char*) { return 0; }
int CFG_SaveSVT(const char*) { return 0; }
int CFG_SaveMSG(const char*) { return 0; }
void CFG_GetCANMSG(std::uint8_t*) {}
