/*
 * Translates between the in-memory configuration records and the controller's byte image through
 * two tables that map each image offset to a byte offset inside ConfigRecords. Encoding and
 * decoding walk the same tables: byte runs are copied as they are, and words are reordered to most
 * significant byte first. The extension table is used only for the new layout. The single current
 * Config lives here, and the global record references bind to its parts. Field reads and writes
 * work on raw byte offsets with a shift and a width, which lets a single bit be changed without
 * touching its neighbours.
 */
#include "model/config.h"

#include <array>
#include <cstring>
#include <span>

namespace {

// The one value CFG_Current returns; objPedal, CAMData and the other references below name its
// members, so a change through either name changes the same bytes.
Config current;

// Every byte from `from` to `to` - 1 of an image belongs to exactly one field, in order.
// A field is a run of single bytes copied as they are, or a 16-bit word stored most
// significant byte first.
struct ImageField {
    // Position of the field's first byte in the image.
    int offset;
    int size;  // bytes in the image
    // Byte offset of the matching member inside ConfigRecords, as KESTA_AT gives it.
    std::size_t at;
    // True when the two bytes must be swapped between host order and the image's
    // most-significant-first order.
    bool word;
};
// Yields a member's byte offset inside ConfigRecords, which becomes a field's `at`.
#define KESTA_AT(member) offsetof(ConfigRecords, member)
// A byte run; size defaults to 1, and the switch window passes 8 to copy image bytes 28..35 in one
// step.
constexpr ImageField b(int offset, std::size_t at, int size = 1) { return {offset, size, at, false}; }
// A word always spans two image bytes.
constexpr ImageField w(int offset, std::size_t at) { return {offset, 2, at, true}; }

// Bytes 15, 16, 20, 44 and 79 hold bit fields; they travel whole through their union
// byte so that bits the tool does not interpret pass through unchanged.
// clang-format off
constexpr ImageField kImageLayout[] = {
    b(0, KESTA_AT(pedal.pedalType)),
    w(1, KESTA_AT(pedal.p10)),
    w(3, KESTA_AT(pedal.p11)),
    w(5, KESTA_AT(pedal.p20)),
    w(7, KESTA_AT(pedal.p21)),
    b(9, KESTA_AT(pedal.spare9)),
    w(10, KESTA_AT(pedal.limitSpeedD)),
    w(12, KESTA_AT(ppm.ppmWord)),
    b(14, KESTA_AT(ppm.ppmByte2)),
    b(15, KESTA_AT(ppm.ppmByte3)),
    b(16, KESTA_AT(ppm.ppmByte4)),
    b(17, KESTA_AT(ppm.ppmByte5)),
    b(18, KESTA_AT(ppm.ppmByte6)),
    b(19, KESTA_AT(ppm.ppmByte7)),
    b(20, KESTA_AT(cm.cmByte0)),
    b(21, KESTA_AT(cm.cmByte1)),
    w(22, KESTA_AT(cm.cruiseSpeed1)),
    w(24, KESTA_AT(cm.cruiseSpeed2)),
    w(26, KESTA_AT(cm.cruiseSpeed3)),
    b(28, KESTA_AT(cm.switchWindow), 8),
    b(36, KESTA_AT(spdlmt.features)),
    w(37, KESTA_AT(spdlmt.limitSpeed)),
    w(39, KESTA_AT(spdlmt.limitSpeedB)),
    w(41, KESTA_AT(spdlmt.limitSpeedC)),
    b(43, KESTA_AT(spdlmt.limitFlags7)),
    b(44, KESTA_AT(can.canFlags)),
    w(45, KESTA_AT(can.canSignal[0].idHigh)), w(47, KESTA_AT(can.canSignal[0].idLow)),
    b(49, KESTA_AT(can.canSignal[0].mb)), b(50, KESTA_AT(can.canSignal[0].lb)), w(51, KESTA_AT(can.canSignal[0].res)),
    w(53, KESTA_AT(can.canSignal[1].idHigh)), w(55, KESTA_AT(can.canSignal[1].idLow)),
    b(57, KESTA_AT(can.canSignal[1].mb)), b(58, KESTA_AT(can.canSignal[1].lb)), w(59, KESTA_AT(can.canSignal[1].res)),
    w(61, KESTA_AT(can.canSignal[2].idHigh)), w(63, KESTA_AT(can.canSignal[2].idLow)),
    b(65, KESTA_AT(can.canSignal[2].mb)), b(66, KESTA_AT(can.canSignal[2].lb)), w(67, KESTA_AT(can.canSignal[2].res)),
    w(69, KESTA_AT(can.canSignal[3].idHigh)), w(71, KESTA_AT(can.canSignal[3].idLow)),
    b(73, KESTA_AT(can.canSignal[3].mb)), b(74, KESTA_AT(can.canSignal[3].lb)), w(75, KESTA_AT(can.canSignal[3].res)),
    b(77, KESTA_AT(can.canPresent)),
    b(78, KESTA_AT(can.canChoice)),
    b(79, KESTA_AT(can.rpmFlags)),
};
// clang-format on

// The new image's extension, after the old image's 80 bytes.
constexpr ImageField kImageExtLayout[] = {
    w(80, KESTA_AT(ext.p30)),
    w(82, KESTA_AT(ext.p31)),
    w(84, KESTA_AT(ext.extWord4)),
};

// Checks at compile time that each field starts where the one before it ended, with no gap or
// overlap, and that the last one ends at `to`. For the extension, 80 + 2 = 82, 82 + 2 = 84, 84 + 2
// = 86 = kImageNewSize.
constexpr bool tilesExactly(std::span<const ImageField> layout, int from, int to)
{
    int next = from;
    for (const ImageField& f : layout) {
        if (f.offset != next) return false;
        next += f.size;
    }
    return next == to;
}
// A row with a wrong offset or size, or a missing row, stops the build instead of shifting every
// later byte.
static_assert(tilesExactly(kImageLayout, 0, kImageOldSize));
static_assert(tilesExactly(kImageExtLayout, kImageOldSize, kImageNewSize));

// Views the records as raw bytes, so an `at` offset indexes them directly.
const std::uint8_t* bytesOf(const ConfigRecords& value) { return reinterpret_cast<const std::uint8_t*>(&value); }
std::uint8_t* bytesOf(ConfigRecords& value) { return reinterpret_cast<std::uint8_t*>(&value); }

// memcpy reads the member's two bytes in host order without requiring the offset to be aligned for
// a 16-bit load.
std::uint16_t wordAt(const ConfigRecords& value, std::size_t at)
{
    std::uint16_t word;
    std::memcpy(&word, bytesOf(value) + at, sizeof word);
    return word;
}

void setWordAt(ConfigRecords& value, std::size_t at, std::uint16_t word)
{
    std::memcpy(bytesOf(value) + at, &word, sizeof word);
}

// A word 0x1234 is written as out[offset] = 0x12 and out[offset + 1] = 0x34, whatever the host's
// byte order.
void encodeFields(std::span<const ImageField> layout, const ConfigRecords& value, std::uint8_t* out)
{
    for (const ImageField& f : layout) {
        if (f.word) {
            const std::uint16_t word = wordAt(value, f.at);
            out[f.offset] = static_cast<std::uint8_t>(word >> 8);
            out[f.offset + 1] = static_cast<std::uint8_t>(word & 0xFF);
        } else {
            std::memcpy(out + f.offset, bytesOf(value) + f.at, static_cast<std::size_t>(f.size));
        }
    }
}

// The reverse of encodeFields: image bytes 0x12, 0x34 become the word 0x1234 in host order.
void decodeFields(std::span<const ImageField> layout, ConfigRecords& value, const std::uint8_t* in)
{
    for (const ImageField& f : layout) {
        if (f.word)
            setWordAt(value, f.at, static_cast<std::uint16_t>((in[f.offset] << 8) | in[f.offset + 1]));
        else
            std::memcpy(bytesOf(value) + f.at, in + f.offset, static_cast<std::size_t>(f.size));
    }
}

}  // namespace

// The names the callbacks know stand for the parts of the one current value.
PedalRecord& objPedal = current.pedal;
PpmRecord& objPPM = current.ppm;
CmRecord& objCM = current.cm;
SpdLmtRecord& objSPDLMT = current.spdlmt;
CanRecord& objCAN = current.can;
ExtRecord& objEXT = current.ext;
CanDatabase& CAMData = current.canSets;
// Not bound to current: a separate object that copies of the configuration do not carry.
CmAddRecord objCMAdd;

// Returns the same object on every call.
Config& CFG_Current() { return current; }

void CFG_Encode(const ConfigRecords& value, ImageLayout layout, std::uint8_t* out)
{
    // Clears all 88 bytes first, so bytes the layout does not fill come out zero: 80..87 for the
    // old layout, 86..87 for the new. out must hold at least kImageAreaSize bytes.
    std::memset(out, 0, kImageAreaSize);
    encodeFields(kImageLayout, value, out);
    if (layout == ImageLayout::New) encodeFields(kImageExtLayout, value, out);
}

void CFG_Decode(ConfigRecords& value, ImageLayout layout, const std::uint8_t* in)
{
    // For the old layout the extension table is not used, so value.ext keeps whatever it held
    // before.
    decodeFields(kImageLayout, value, in);
    if (layout == ImageLayout::New) decodeFields(kImageExtLayout, value, in);
}

unsigned CFG_ReadField(const ConfigRecords& value, const FieldRef& field)
{
    // A word returns all 16 bits; shift and width are not consulted.
    if (field.word) return wordAt(value, field.at);
    // Shifts the field down and keeps `width` bits: shift 5, width 2 on 0b01100000 gives 3, and a
    // whole byte (width 8) gives the mask 0xFF.
    return (bytesOf(value)[field.at] >> field.shift) & ((1u << field.width) - 1u);
}

void CFG_WriteField(ConfigRecords& value, const FieldRef& field, unsigned long long number)
{
    if (field.word) {
        // Only the low 16 bits of number are kept.
        setWordAt(value, field.at, static_cast<std::uint16_t>(number));
        return;
    }
    std::uint8_t& byte = bytesOf(value)[field.at];
    // Shift 2, width 3 gives the mask 0b111 << 2 = 0x1C.
    const unsigned mask = ((1u << field.width) - 1u) << field.shift;
    // Bits of number above the width are dropped by the mask, so 300 into a whole byte stores 300
    // & 0xFF = 44.
    const unsigned bits = (static_cast<unsigned>(number) << field.shift) & mask;
    // Bits outside the mask keep their old state, so fields that share a byte can be written one
    // at a time in any order.
    byte = static_cast<std::uint8_t>((byte & ~mask) | bits);
}
