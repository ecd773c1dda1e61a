/*
 * Converts CAN message sets between the in-memory database and fixed-size byte records. CAM_Import
 * decodes an import record into the next free entry, and CAM_GetRecord writes the same layout back
 * from a filled entry. Each record holds a name, a mode byte and four 14-byte signal records,
 * which CAM_DecodeSignal and CAM_EncodeSignal handle. Entries are numbered from 1, so count is
 * also the number of the last filled entry.
 */
#include "model/mCANdatabase.h"

#include <cstring>

#include "model/byteOrder.h"



namespace {

// Offsets inside a 14-byte file signal record.
constexpr int kSigInUse = 0;
constexpr int kSigIdLow = 1;   // low half of the identifier, little-endian
constexpr int kSigIdHigh = 3;  // high half, little-endian
constexpr int kSigMb = 7;
constexpr int kSigLb = 8;
constexpr int kSigRes = 9;  // little-endian

constexpr int kModeOffset = kCanNameSize;  // in an import record
constexpr int kFirstSignalOffset = kModeOffset + 1;

// A UTF-8 character is at most four bytes: its lead byte and up to three that follow.
constexpr std::size_t kUtf8MaxFollowers = 3;
bool isUtf8Follower(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::size_t CAM_NameFit(std::string_view name, std::size_t maxBytes)
{
    // Example: "abcdé" is the bytes a b c d C3 A9; with maxBytes 5, name[5] is the follower A9, so
    // n drops to 4, where C3 is a lead byte, and the result is 4.
    if (name.size() <= maxBytes) return name.size();
    std::size_t n = maxBytes;
    // Back off over the bytes of the character that the cut would split.
    for (std::size_t i = 0; i < kUtf8MaxFollowers && n > 0 && isUtf8Follower(name[n]); ++i) --n;
    // Still on a follower after three steps back means the bytes are not UTF-8, so the cut stays
    // at maxBytes.
    return isUtf8Follower(name[n]) ? maxBytes : n;
}

void CAM_Init() { CAMData.count = 0; }

bool CAM_HasRoom() { return CAMData.count < kCanDatabaseMax; }

CanMsgSignal CAM_DecodeSignal(const std::uint8_t* in)
{
    CanMsgSignal s{};
    s.inUse = in[kSigInUse];
    s.id = getLe16(in + kSigIdLow);
    s.idHigh = getLe16(in + kSigIdHigh);
    s.mb = in[kSigMb];
    s.lb = in[kSigLb];
    s.res = getLe16(in + kSigRes);
    return s;
}

void CAM_EncodeSignal(const CanMsgSignal& signal, std::uint8_t* out)
{
    std::memset(out, 0, kCanFileSignalSize);
    out[kSigInUse] = signal.inUse;
    // Only the low 16 bits are written, because id holds just the low half of the identifier.
    putLe16(out + kSigIdLow, static_cast<std::uint16_t>(signal.id & 0xFFFF));
    putLe16(out + kSigIdHigh, signal.idHigh);
    out[kSigMb] = signal.mb;
    out[kSigLb] = signal.lb;
    putLe16(out + kSigRes, signal.res);
}

void CAM_Import(int, const std::uint8_t* rec) { CAM_Import(CAMData, rec); }

void CAM_Import(CanDatabase& sets, const std::uint8_t* rec)
{
    if (sets.count >= kCanDatabaseMax) return;
    CanMsgSet& set = sets.entry[sets.count + 1];
    // Zeroing first keeps the name NUL-terminated, since at most 119 of its 120 bytes are copied.
    set = CanMsgSet{};
    const char* name = reinterpret_cast<const char*>(rec);
    std::memcpy(set.name, name, CAM_NameFit({name, strnlen(name, kCanNameSize)}, kCanNameSize - 1));
    set.canMode = rec[kModeOffset];
    for (int k = 0; k < kCanSignalCount; ++k)
        set.signal[k] = CAM_DecodeSignal(rec + kFirstSignalOffset + k * kCanFileSignalSize);
    ++sets.count;
}

void CAM_GetRecord(int entry, std::uint8_t* rec) { CAM_GetRecord(CAMData, entry, rec); }

void CAM_GetRecord(const CanDatabase& sets, int entry, std::uint8_t* rec)
{
    if (entry < 1 || entry > sets.count || entry > kCanDatabaseMax) return;
    const CanMsgSet& set = sets.entry[entry];
    // Zeroing first leaves the name's terminator and every reserved byte zero.
    std::memset(rec, 0, kCanImportRecordSize);
    std::memcpy(rec, set.name, strnlen(set.name, kCanNameSize - 1));
    rec[kModeOffset] = set.canMode;
    for (int k = 0; k < kCanSignalCount; ++k)
        CAM_EncodeSignal(set.signal[k], rec + kFirstSignalOffset + k * kCanFileSignalSize);
}
