#include "model/mCANdatabase.h"

CanDatabase CAMData;

void CAM_Init() { CAMData.count = 0; }
bool CAM_HasRoom() { return CAMData.count < kCanDatabaseMax; }
void CAM_Import(int, const std::uint8_t*) {}
