// The CAN message database: named CAN message sets, entry n paired with item n of
// MAIN_CAN_LIST (item 0 is the configuration's own set).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr int kCanDatabaseMax = 24;
inline constexpr int kCanNameSize = 120;
inline constexpr int kCanSignalCount = 4;
// One signal as CAN message files store it: in use, 32-bit identifier (little-endian, low
// half first), 2 reserved, mb, lb, 16-bit resolution (little-endian), 3 reserved.
inline constexpr int kCanFileSignalSize = 14;
// A set's mode byte followed by its four file signal records.
inline constexpr int kCanSetBodySize = 1 + kCanSignalCount * kCanFileSignalSize;
// Import record: name in bytes 0..119 (NUL-terminated), then the set body from byte 120.
inline constexpr int kCanImportRecordSize = kCanNameSize + kCanSetBodySize;

struct CanMsgSignal {
    std::uint8_t inUse;
    std::uint32_t id;      // low half of the identifier; upper 16 bits always zero
    std::uint16_t idHigh;  // high half
    std::uint8_t mb;
    std::uint8_t lb;
    std::uint16_t res;
    std::uint8_t spare[3];
};

struct CanMsgSet {
    char name[kCanNameSize];  // NUL-terminated, at most 119 bytes
    std::uint8_t canMode;     // 0 MSB numbering, 1 LSB numbering
    CanMsgSignal signal[kCanSignalCount];
};

struct CanDatabase {
    std::uint8_t count;                    // sets held, 0..24
    CanMsgSet entry[kCanDatabaseMax + 1];  // entry 0 never used
};
// The CAN message sets of the current configuration (CFG_Current().canSets).
extern CanDatabase& CAMData;

// The length of name cut to at most maxBytes bytes without splitting a UTF-8 character
// (a byte sequence that is no UTF-8 is cut where it must be).
std::size_t CAM_NameFit(std::string_view name, std::size_t maxBytes);

// Empties the database.
void CAM_Init();
// True when another set can be imported.
bool CAM_HasRoom();
// Appends one set from an import record (kCanImportRecordSize bytes) as entry count + 1;
// a name longer than 119 bytes is cut (CAM_NameFit). index is the caller's new list item and is
// not used. A full database refuses the set and changes nothing: callers check
// CAM_HasRoom before they add the list item.
void CAM_Import(int index, const std::uint8_t* rec);
// The same for any set of sets.
void CAM_Import(CanDatabase& sets, const std::uint8_t* rec);
// Fills an import record (kCanImportRecordSize bytes, the layout CAM_Import reads) from
// entry 1..count. Reserved bytes are zero. Does nothing for any other entry number.
void CAM_GetRecord(int entry, std::uint8_t* rec);
void CAM_GetRecord(const CanDatabase& sets, int entry, std::uint8_t* rec);

// One signal to and from its 14-byte file record.
void CAM_EncodeSignal(const CanMsgSignal& signal, std::uint8_t* out);
CanMsgSignal CAM_DecodeSignal(const std::uint8_t* in);
