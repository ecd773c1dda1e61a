// The CAN message database: named CAN message sets, entry n paired with item n of
// MAIN_CAN_LIST (item 0 is the configuration's own set).
#pragma once

#include <cstdint>

inline constexpr int kCanDatabaseMax = 24;
inline constexpr int kCanNameSize = 120;
inline constexpr int kCanImportRecordSize = 121 + 4 * 14;  // name, mode byte, four file signal records

struct CanMsgSignal {
    std::uint8_t inUse;
    std::uint32_t id;        // low half of the identifier; upper 16 bits always zero
    std::uint16_t idHigh;    // high half
    std::uint8_t mb;
    std::uint8_t lb;
    std::uint16_t res;
    std::uint8_t spare[3];
};

struct CanMsgSet {
    char name[kCanNameSize];  // NUL-terminated, at most 119 characters
    std::uint8_t canMode;     // 0 MSB numbering, 1 LSB numbering
    CanMsgSignal signal[4];
};

struct CanDatabase {
    std::uint8_t count;                       // sets held, 0..24
    CanMsgSet entry[kCanDatabaseMax + 1];     // entry 0 never used
};
extern CanDatabase CAMData;

void CAM_Init();
// True when another set can be imported.
bool CAM_HasRoom();
// Appends one set from an import record (name in bytes 0..119, mode byte at 120, four
// 14-byte file signal records from 121) as entry count + 1. A full database refuses it.
void CAM_Import(int index, const std::uint8_t* rec);
