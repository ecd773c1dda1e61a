#include "model/mConfigure.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>

#include "app/KestaService.h"
#include "model/mCANdatabase.h"
#include "model/records.h"
#include "panels/funCAN.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

std::uint16_t bOldver;

namespace {

// ---- device image --------------------------------------------------------------------

// One field of the device image: a run of single bytes copied as they are, or a 16-bit
// field stored most significant byte first.
struct ImageField {
    int offset;
    std::uint8_t* bytes = nullptr;
    int byteCount = 0;
    std::uint16_t* word = nullptr;

    constexpr ImageField(int at, std::uint8_t& b) : offset(at), bytes(&b), byteCount(1) {}
    template <std::size_t N>
    constexpr ImageField(int at, std::uint8_t (&run)[N]) : offset(at), bytes(run), byteCount(N)
    {
    }
    constexpr ImageField(int at, std::uint16_t& w) : offset(at), word(&w) {}

    constexpr int size() const { return word ? 2 : byteCount; }
};

// Short name for the four CAN signals, to keep their rows readable.
constexpr CanSignal (&sig)[4] = objCAN.canSignal;

// Bytes 15, 16, 20, 44 and 79 hold bit fields; they travel whole through their union
// byte so that bits the tool does not interpret pass through unchanged.
constexpr ImageField kImageLayout[] = {
    {0, objPedal.pedalType},
    {1, objPedal.p10},
    {3, objPedal.p11},
    {5, objPedal.p20},
    {7, objPedal.p21},
    {9, objPedal.spare9},
    {10, objPedal.limitSpeedD},
    {12, objPPM.ppmWord},
    {14, objPPM.ppmByte2},
    {15, objPPM.ppmByte3},
    {16, objPPM.ppmByte4},
    {17, objPPM.ppmByte5},
    {18, objPPM.ppmByte6},
    {19, objPPM.ppmByte7},
    {20, objCM.cmByte0},
    {21, objCM.cmByte1},
    {22, objCM.cruiseSpeed1},
    {24, objCM.cruiseSpeed2},
    {26, objCM.cruiseSpeed3},
    {28, objCM.switchWindow},
    {36, objSPDLMT.features},
    {37, objSPDLMT.limitSpeed},
    {39, objSPDLMT.limitSpeedB},
    {41, objSPDLMT.limitSpeedC},
    {43, objSPDLMT.limitFlags7},
    {44, objCAN.canFlags},
    {45, sig[0].idHigh}, {47, sig[0].idLow}, {49, sig[0].mb}, {50, sig[0].lb}, {51, sig[0].res},
    {53, sig[1].idHigh}, {55, sig[1].idLow}, {57, sig[1].mb}, {58, sig[1].lb}, {59, sig[1].res},
    {61, sig[2].idHigh}, {63, sig[2].idLow}, {65, sig[2].mb}, {66, sig[2].lb}, {67, sig[2].res},
    {69, sig[3].idHigh}, {71, sig[3].idLow}, {73, sig[3].mb}, {74, sig[3].lb}, {75, sig[3].res},
    {77, objCAN.canPresent},
    {78, objCAN.canChoice},
    {79, objCAN.rpmFlags},
};

// The new image's extension, after the old image's 80 bytes.
constexpr ImageField kImageExtLayout[] = {
    {80, objEXT.p30},
    {82, objEXT.p31},
    {84, objEXT.extWord4},
};

// Every byte from `from` to `to` - 1 belongs to exactly one field, in order.
constexpr bool tilesExactly(std::span<const ImageField> layout, int from, int to)
{
    int next = from;
    for (const ImageField& f : layout) {
        if (f.offset != next) return false;
        next += f.size();
    }
    return next == to;
}
static_assert(tilesExactly(kImageLayout, 0, kImageOldSize));
static_assert(tilesExactly(kImageExtLayout, kImageOldSize, kImageNewSize));

void encodeFields(std::span<const ImageField> layout, std::uint8_t* out)
{
    for (const ImageField& f : layout) {
        if (f.word) {
            out[f.offset] = static_cast<std::uint8_t>(*f.word >> 8);
            out[f.offset + 1] = static_cast<std::uint8_t>(*f.word & 0xFF);
        } else {
            std::memcpy(out + f.offset, f.bytes, static_cast<std::size_t>(f.byteCount));
        }
    }
}

void decodeFields(std::span<const ImageField> layout, const std::uint8_t* in)
{
    for (const ImageField& f : layout) {
        if (f.word)
            *f.word = static_cast<std::uint16_t>((in[f.offset] << 8) | in[f.offset + 1]);
        else
            std::memcpy(f.bytes, in + f.offset, static_cast<std::size_t>(f.byteCount));
    }
}

// ---- CAN database block ----------------------------------------------------------------
//
// 1951 bytes: byte 0 is the number of sets (a value above 24 is read as 24), followed by
// 25 slots of 78 bytes; slot 0 is unused and zero, slot s holds database entry s, and
// slots beyond the count are zero. Inside a slot:
//   0..19        name, NUL-terminated, at most 19 characters
//   20           mode byte (canMode)
//   21 + 14k     signal k (k = 0..3) in the 14-byte CAN message file record layout
//   77           zero
// Bytes 20..76 are the same 57 bytes that follow the name in an import record and the
// format byte in a CAN message file, so one signal encoding serves all three.
constexpr int kBlockSlotSize = 78;
constexpr int kBlockSlotNameSize = 20;
constexpr int kBlockSlotBodyOffset = kBlockSlotNameSize;
static_assert(1 + (kCanDatabaseMax + 1) * kBlockSlotSize == kCanBlockSize);
static_assert(kBlockSlotBodyOffset + kCanSetBodySize <= kBlockSlotSize);

template <typename Byte>
Byte* blockSlot(Byte* block, int s)
{
    return block + 1 + s * kBlockSlotSize;
}

}  // namespace

void CFG_GetData(std::uint8_t* out)
{
    std::memset(out, 0, kImageAreaSize);
    encodeFields(kImageLayout, out);
    encodeFields(kImageExtLayout, out);
}

void CFG_GetOldData(std::uint8_t* out)
{
    std::memset(out, 0, kImageAreaSize);
    encodeFields(kImageLayout, out);
}

void CFG_SetData(std::uint8_t* in)
{
    decodeFields(kImageLayout, in);
    decodeFields(kImageExtLayout, in);
}

void CFG_SetOldData(std::uint8_t* in) { decodeFields(kImageLayout, in); }

void CFG_GetExt(std::uint8_t* out)
{
    std::memset(out, 0, kCanBlockSize);
    const int count = std::min<int>(CAMData.count, kCanDatabaseMax);
    out[0] = static_cast<std::uint8_t>(count);
    std::array<std::uint8_t, kCanImportRecordSize> rec{};
    for (int s = 1; s <= count; ++s) {
        CAM_GetRecord(s, rec.data());
        std::uint8_t* slot = blockSlot(out, s);
        // The record's name is NUL-terminated; the slot keeps its first 19 characters.
        const auto nameLength = strnlen(reinterpret_cast<const char*>(rec.data()), kBlockSlotNameSize - 1);
        std::memcpy(slot, rec.data(), nameLength);
        std::memcpy(slot + kBlockSlotBodyOffset, rec.data() + kCanNameSize, kCanSetBodySize);
    }
}

void CFG_SetExt(std::uint8_t* in)
{
    fCan_ClearListItem();
    const int count = std::min<int>(in[0], kCanDatabaseMax);
    std::array<std::uint8_t, kCanImportRecordSize> rec{};
    for (int s = 1; s <= count; ++s) {
        const std::uint8_t* slot = blockSlot(in, s);
        rec.fill(0);
        std::memcpy(rec.data(), slot, kBlockSlotNameSize - 1);
        std::memcpy(rec.data() + kCanNameSize, slot + kBlockSlotBodyOffset, kCanSetBodySize);
        if (!CAM_HasRoom()) break;
        const int item = CAMData.count + 1;
        InsertListItem(apData_pmain, MAIN_CAN_LIST, -1, reinterpret_cast<const char*>(rec.data()), item);
        CAM_Import(item, rec.data());
    }
}

int CFG_LoadFile(const char*) { return 0; }
int CFG_SaveSVT(const char*) { return 0; }
int CFG_SaveMSG(const char*) { return 0; }
void CFG_GetCANMSG(std::uint8_t*) {}
