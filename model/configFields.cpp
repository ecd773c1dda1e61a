// The fields of a configuration as the operator knows them, and the comparison and product
// checks built on them.
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "model/config.h"

namespace {

// Cast to 16 bits because FieldRef.at is a 16-bit offset.
#define KESTA_AT(member) static_cast<std::uint16_t>(offsetof(ConfigRecords, member))
// The word flag sends reads and writes down the whole-word path, so shift 0 and width 16 are not
// used there.
constexpr FieldRef word(std::uint16_t at) { return {at, true, 0, 16}; }
// Shift 0 and width 8 cover the full byte.
constexpr FieldRef byte(std::uint16_t at) { return {at, false, 0, 8}; }
// shift + width must stay at or below 8: mask bits past bit 7 are lost when the byte is written
// back.
constexpr FieldRef bits(std::uint16_t at, int shift, int width)
{
    return {at, false, static_cast<std::uint8_t>(shift), static_cast<std::uint8_t>(width)};
}

// Offsets of the bytes that several fields share bit by bit.
constexpr std::uint16_t kCanFlags = KESTA_AT(can.canFlags);
constexpr std::uint16_t kCmByte0 = KESTA_AT(cm.cmByte0);
constexpr std::uint16_t kWin = KESTA_AT(cm.switchWindow);
// The eight consecutive bytes of switchWindow, one per window bound.
constexpr std::uint16_t kWin1 = kWin + 1, kWin2 = kWin + 2, kWin3 = kWin + 3, kWin4 = kWin + 4;
constexpr std::uint16_t kWin5 = kWin + 5, kWin6 = kWin + 6, kWin7 = kWin + 7;

using F = FieldId;
using X = FieldText;
using U = FieldUse;
constexpr std::string_view kKmh = "km/h";
constexpr std::string_view kNone;

// clang-format off
constexpr ConfigField kFields[] = {
    {F::CanChoice,   "CAN choice",          kNone, byte(KESTA_AT(can.canChoice)),          X::Number, U::Always},
    {F::Can1Enable,  "Signal 1",            kNone, bits(kCanFlags, 1, 1),                  X::Number, U::Always},
    {F::Can2Enable,  "Signal 2",            kNone, bits(kCanFlags, 2, 1),                  X::Number, U::Always},
    {F::Can3Enable,  "Signal 3",            kNone, bits(kCanFlags, 3, 1),                  X::Number, U::Always},
    {F::Can4Enable,  "Signal 4",            kNone, bits(kCanFlags, 4, 1),                  X::Number, U::Always},
    {F::CanBitOrder, "Bit order",           kNone, bits(kCanFlags, 0, 1),                  X::Number, U::Always},
    {F::Can1IdHigh,  "Signal 1 ID high",    kNone, word(KESTA_AT(can.canSignal[0].idHigh)), X::Hex,   U::Always},
    {F::Can1IdLow,   "Signal 1 ID low",     kNone, word(KESTA_AT(can.canSignal[0].idLow)),  X::Hex,   U::Always},
    {F::Can1Msb,     "Signal 1 MSB",        kNone, byte(KESTA_AT(can.canSignal[0].mb)),     X::Number, U::Always},
    {F::Can1Lsb,     "Signal 1 LSB",        kNone, byte(KESTA_AT(can.canSignal[0].lb)),     X::Number, U::Always},
    {F::Can1Res,     "Signal 1 resolution", kNone, word(KESTA_AT(can.canSignal[0].res)),    X::Number, U::Always},
    {F::Can2IdHigh,  "Signal 2 ID high",    kNone, word(KESTA_AT(can.canSignal[1].idHigh)), X::Hex,   U::Always},
    {F::Can2IdLow,   "Signal 2 ID low",     kNone, word(KESTA_AT(can.canSignal[1].idLow)),  X::Hex,   U::Always},
    {F::Can2Msb,     "Signal 2 MSB",        kNone, byte(KESTA_AT(can.canSignal[1].mb)),     X::Number, U::Always},
    {F::Can2Lsb,     "Signal 2 LSB",        kNone, byte(KESTA_AT(can.canSignal[1].lb)),     X::Number, U::Always},
    {F::Can2Res,     "Signal 2 resolution", kNone, word(KESTA_AT(can.canSignal[1].res)),    X::Number, U::Always},
    {F::Can3IdHigh,  "Signal 3 ID high",    kNone, word(KESTA_AT(can.canSignal[2].idHigh)), X::Hex,   U::Always},
    {F::Can3IdLow,   "Signal 3 ID low",     kNone, word(KESTA_AT(can.canSignal[2].idLow)),  X::Hex,   U::Always},
    {F::Can3Msb,     "Signal 3 MSB",        kNone, byte(KESTA_AT(can.canSignal[2].mb)),     X::Number, U::Always},
    {F::Can3Lsb,     "Signal 3 LSB",        kNone, byte(KESTA_AT(can.canSignal[2].lb)),     X::Number, U::Always},
    {F::Can3Res,     "Signal 3 resolution", kNone, word(KESTA_AT(can.canSignal[2].res)),    X::Number, U::Always},
    {F::Can4IdHigh,  "Signal 4 ID high",    kNone, word(KESTA_AT(can.canSignal[3].idHigh)), X::Hex,   U::Always},
    {F::Can4IdLow,   "Signal 4 ID low",     kNone, word(KESTA_AT(can.canSignal[3].idLow)),  X::Hex,   U::Always},
    {F::Can4Msb,     "Signal 4 MSB",        kNone, byte(KESTA_AT(can.canSignal[3].mb)),     X::Number, U::Always},
    {F::Can4Lsb,     "Signal 4 LSB",        kNone, byte(KESTA_AT(can.canSignal[3].lb)),     X::Number, U::Always},
    {F::Can4Res,     "Signal 4 resolution", kNone, word(KESTA_AT(can.canSignal[3].res)),    X::Number, U::Always},

    {F::PpmWord,     "PPM word",            kNone, word(KESTA_AT(ppm.ppmWord)),             X::Number, U::Always},
    {F::PpmByte2,    "PPM byte 2",          kNone, byte(KESTA_AT(ppm.ppmByte2)),            X::Number, U::Always},
    {F::Ppm3High,    "PPM3 high",           kNone, bits(KESTA_AT(ppm.ppmByte3), 4, 4),      X::Number, U::Always},
    {F::Ppm4Low,     "PPM4 low",            kNone, bits(KESTA_AT(ppm.ppmByte4), 0, 4),      X::Number, U::Always},
    {F::PpmByte5,    "PPM byte 5",          kNone, byte(KESTA_AT(ppm.ppmByte5)),            X::Number, U::Always},
    {F::PpmByte6,    "PPM byte 6",          kNone, byte(KESTA_AT(ppm.ppmByte6)),            X::Number, U::Always},
    {F::PpmByte7,    "PPM byte 7",          kNone, byte(KESTA_AT(ppm.ppmByte7)),            X::Number, U::Always},

    {F::PedalType,   "Pedal type",          kNone, byte(KESTA_AT(pedal.pedalType)),         X::Number, U::Always},
    {F::P10,         "P10",                 kNone, word(KESTA_AT(pedal.p10)),               X::Number, U::Always},
    {F::P11,         "P11",                 kNone, word(KESTA_AT(pedal.p11)),               X::Number, U::Always},
    {F::P20,         "P20",                 kNone, word(KESTA_AT(pedal.p20)),               X::Number, U::Always},
    {F::P21,         "P21",                 kNone, word(KESTA_AT(pedal.p21)),               X::Number, U::Always},
    {F::P30,         "P30",                 kNone, word(KESTA_AT(ext.p30)),                 X::Number, U::Always},
    {F::P31,         "P31",                 kNone, word(KESTA_AT(ext.p31)),                 X::Number, U::Always},
    {F::ExtWord4,    "Ext word 4",          kNone, word(KESTA_AT(ext.extWord4)),            X::Number, U::Always},

    {F::CanMode,     "CAN mode",            kNone, bits(kCanFlags, 6, 2),                   X::RingB,  U::Always},
    {F::SwitchInput, "Switch input",        kNone, bits(kCmByte0, 0, 1),                    X::Number, U::Always},
    {F::CmMode,      "CM mode",             kNone, bits(kCmByte0, 5, 2),                    X::RingA,  U::Always},
    {F::CmFlag7,     "CM flag 7",           kNone, bits(kCmByte0, 7, 1),                    X::Number, U::Always},
    {F::SpeedLimiter, "Speed limiter",      kNone, bits(kCanFlags, 5, 1),                   X::Number, U::Always},
    {F::RpmSafety,   "RPM safety",          kNone, bits(KESTA_AT(can.rpmFlags), 7, 1),      X::Number, U::Always},
    {F::CmByte1Bit3, "CM byte 1 bit 3",     kNone, bits(KESTA_AT(cm.cmByte1), 3, 1),        X::Number, U::Always},
    {F::LimitFlag7,  "Limit flag 7",        kNone, bits(KESTA_AT(spdlmt.limitFlags7), 7, 1), X::Number, U::Always},

    {F::DigitalOption1, "Digital switch option 1", kNone, bits(kCmByte0, 1, 1),             X::Number, U::Always},
    {F::DigitalOption2, "Digital switch option 2", kNone, bits(KESTA_AT(spdlmt.features), 5, 1), X::Number, U::Always},
    {F::SwitchType,  "Switch type",         kNone, bits(kCmByte0, 2, 3),                    X::SwitchType, U::Always},

    {F::Window1Upper, "Window 1 upper",     kNone, byte(kWin),                              X::Number, U::Always},
    {F::Window1Lower, "Window 1 lower",     kNone, byte(kWin1),                             X::Number, U::Always},
    {F::Window2Upper, "Window 2 upper",     kNone, byte(kWin2),                             X::Number, U::Always},
    {F::Window2Lower, "Window 2 lower",     kNone, byte(kWin3),                             X::Number, U::Always},
    {F::Window3Upper, "Window 3 upper",     kNone, byte(kWin4),                             X::Number, U::Always},
    {F::Window3Lower, "Window 3 lower",     kNone, byte(kWin5),                             X::Number, U::Always},
    {F::Window4Upper, "Window 4 upper",     kNone, byte(kWin6),                             X::Number, U::Always},
    {F::Window4Lower, "Window 4 lower",     kNone, byte(kWin7),                             X::Number, U::Always},

    {F::Ppm3Low,     "PPM3 low",            kNone, bits(KESTA_AT(ppm.ppmByte3), 0, 4),      X::Number, U::Always},
    {F::Ppm4Mid,     "PPM4 mid",            kNone, bits(KESTA_AT(ppm.ppmByte4), 4, 3),      X::Number, U::Always},
    {F::BrakeOverride, "Brake override",    kNone, bits(KESTA_AT(ppm.ppmByte4), 7, 1),      X::Number, U::Always},

    {F::Cruise1,     "Cruise 1 (km/hr)",    kKmh,  word(KESTA_AT(cm.cruiseSpeed1)),         X::Speed,  U::Always},
    {F::Cruise2,     "Cruise 2 (km/hr)",    kKmh,  word(KESTA_AT(cm.cruiseSpeed2)),         X::Speed,  U::NotOnOff2},
    {F::Cruise3,     "Cruise 3 (km/hr)",    kKmh,  word(KESTA_AT(cm.cruiseSpeed3)),         X::Speed,  U::NotOnOff2},
    {F::OnOff2Upper, "ON/OFF2 upper",       kNone, word(KESTA_AT(cm.cruiseSpeed2)),         X::Number, U::OnOff2},
    {F::OnOff2Lower, "ON/OFF2 lower",       kNone, word(KESTA_AT(cm.cruiseSpeed3)),         X::Number, U::OnOff2},

    {F::Limit,       "Speed limit (km/hr)", kKmh,  word(KESTA_AT(spdlmt.limitSpeed)),       X::Limit,  U::Always},
    {F::LimitB,      "Limit B (km/hr)",     kKmh,  word(KESTA_AT(spdlmt.limitSpeedB)),      X::Speed,  U::Always},
    {F::LimitC,      "Limit C (km/hr)",     kKmh,  word(KESTA_AT(spdlmt.limitSpeedC)),      X::Speed,  U::Always},
    {F::LimitD,      "Limit D (km/hr)",     kKmh,  word(KESTA_AT(pedal.limitSpeedD)),       X::Speed,  U::Always},
};
// clang-format on

constexpr bool inIdOrder()
{
    // Row i must carry FieldId i, because CFG_Field indexes kFields with the enum value.
    for (std::size_t i = 0; i < std::size(kFields); ++i)
        if (static_cast<std::size_t>(kFields[i].id) != i) return false;
    // The last enumerator must also match the last row, so every FieldId has a row and no row is
    // left over.
    return static_cast<std::size_t>(FieldId::LimitD) + 1 == std::size(kFields);
}
// Adding a FieldId without its row, or a row out of order, stops the build.
static_assert(inIdOrder(), "one row per field, in FieldId order");

// A two-bit ring: choices firstChoice..firstChoice+3 stand for the four states of the bits.
struct RingMap {
    int firstChoice;
    // bits[i] is the two-bit number stored for choice firstChoice + i, with the lower of the two
    // bits in bit 0.
    std::array<std::uint8_t, 4> bits;  // the two bits, lower bit in bit 0, per choice
    // Ring B maps any choice outside 1..4 to index 3, so it stores the bits of choice 4; ring A
    // returns -1.
    int otherChoices;                  // index into bits for any other choice; -1 keeps the bits
};
// CM mode: choice 0..3 <-> (bit 5, bit 6) = (1,1), (1,0), (0,1), (0,0).
constexpr RingMap kRingA{0, {0b11, 0b01, 0b10, 0b00}, -1};
// CAN mode: choice 1..4 <-> (bit 6, bit 7) = (0,0), (0,1), (1,0), (1,1).
constexpr RingMap kRingB{1, {0b00, 0b10, 0b01, 0b11}, 3};
// Any FieldText other than RingA gets ring B.
const RingMap& ringMap(FieldText ring) { return ring == FieldText::RingA ? kRingA : kRingB; }

// Indexed by the three-bit switch type 0..7; index 7 is the type that turns cruise speeds 2 and 3
// into the ON/OFF2 window.
constexpr std::string_view kSwitchTypes[] = {"OEM preset 0", "OEM preset 1", "OEM preset 2", "OEM preset 3",
                                             "OEM preset 4", "OEM preset 5", "Custom",       "Custom + ON/OFF2"};

// Prints only the low byte, upper case with a 0x prefix (0x0A); used for the bytes that no field
// carries.
std::string hexByte(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

// The image bits that some field carries: each field set to all ones in turn.
std::array<std::uint8_t, kImageAreaSize> carriedBits()
{
    // Every field is written with all ones, which CFG_WriteField cuts to the field's width. After
    // the new-layout encode, a byte owned by a whole field comes out 0xFF and a shared byte has
    // only its fields' bits set. Byte 79 gets 0x80, because only bit 7 has a field, while bytes 9
    // and 77 stay 0, because no field names them.
    ConfigRecords all{};
    for (const ConfigField& f : kFields) CFG_WriteField(all, f.where, ~0ull);
    std::array<std::uint8_t, kImageAreaSize> mask{};
    CFG_Encode(all, ImageLayout::New, mask.data());
    return mask;
}

}  // namespace

std::span<const ConfigField> CFG_Fields() { return kFields; }

// Cruise speeds 2 and 3 (NotOnOff2) and the ON/OFF2 bounds (OnOff2) read the same words, so
// exactly one pair is compared for a given onOff2.
bool CFG_FieldCompared(const ConfigField& field, bool onOff2)
{
    switch (field.use) {
    case FieldUse::Always: return true;
    case FieldUse::NotOnOff2: return !onOff2;
    case FieldUse::OnOff2: return onOff2;
    }
    // Reached only by a FieldUse value outside the three listed.
    return false;
}
// std::lround rounds the quotient to the nearest whole number, halves away from zero.
int CFG_SpeedKmh(unsigned units) { return static_cast<int>(std::lround(units / kSpeedUnitsPerKmh)); }
// Direct indexing relies on the row order that inIdOrder checks.
const ConfigField& CFG_Field(FieldId id) { return kFields[static_cast<std::size_t>(id)]; }

// Looks the stored bits up in the ring's table; ring A bits 0b10 match index 2, giving choice 2. A
// value that matches no entry falls back to firstChoice.
int CFG_RingChoice(FieldText ring, unsigned bits)
{
    const RingMap& map = ringMap(ring);
    for (int i = 0; i < 4; ++i)
        if (map.bits[static_cast<std::size_t>(i)] == bits) return map.firstChoice + i;
    return map.firstChoice;
}

// Ring B choice 3 gives index 2 and bits 0b01; choice 9 falls back to index 3 and bits 0b11; ring
// A choice 7 gives -1, which callers must treat as leaving the bits alone.
int CFG_RingBits(FieldText ring, int choice)
{
    const RingMap& map = ringMap(ring);
    const int index = choice - map.firstChoice;
    if (index >= 0 && index < 4) return map.bits[static_cast<std::size_t>(index)];
    return map.otherChoices >= 0 ? map.bits[static_cast<std::size_t>(map.otherChoices)] : -1;
}

std::string CFG_FieldText(const ConfigField& field, unsigned number)
{
    switch (field.text) {
    case FieldText::Hex: {
        char text[16];
        // Lower case with no prefix: 0x1A2 prints as 1a2.
        std::snprintf(text, sizeof text, "%x", number);
        return text;
    }
    case FieldText::Speed: return std::to_string(CFG_SpeedKmh(number));
    case FieldText::Limit:
        // Any number above kHighestShownLimit shows as kNoLimitText instead of a speed.
        return number > kHighestShownLimit ? std::string(kNoLimitText) : std::to_string(CFG_SpeedKmh(number));
    case FieldText::RingA:
    case FieldText::RingB: return std::to_string(CFG_RingChoice(field.text, number));
    case FieldText::SwitchType:
        // A number outside the table shows as plain decimal.
        return number < std::size(kSwitchTypes) ? std::string(kSwitchTypes[number]) : std::to_string(number);
    case FieldText::Number: break;
    }
    // Number, and the cases that break out of the switch, print plain decimal.
    return std::to_string(number);
}

std::string CFG_DifferenceLine(const FieldChange& change, std::string_view beforeName, std::string_view afterName)
{
    // Joins the label, each side's name and its value; the unit is not part of the line.
    return change.label + ": " + std::string(beforeName) + " " + change.before + ", " + std::string(afterName) + " " +
           change.after;
}

// Runs two passes: first it compares the fields that the controls carry, then the raw image bytes,
// to catch bits that no field covers. A byte can produce both a field entry and a byte entry when
// carried and uncarried bits both change.
std::vector<FieldChange> CFG_Compare(const ConfigRecords& before, const ConfigRecords& after, ImageLayout layout)
{
    std::vector<FieldChange> changes;
    // The old layout has no extension: its fields count as equal.
    ConfigRecords old = before;
    // For the old layout, copying after's extension into the before copy makes P30, P31 and Ext
    // word 4 read equal, so they never appear as changes.
    if (layout == ImageLayout::Old) old.ext = after.ext;
    // Only after's switch type decides whether cruise speeds 2 and 3 or the ON/OFF2 bounds are
    // compared.
    const bool onOff2 = after.cm.switchType == kOnOff2SwitchType;
    for (const ConfigField& f : kFields) {
        if (!CFG_FieldCompared(f, onOff2)) continue;
        const unsigned was = CFG_ReadField(old, f.where);
        const unsigned now = CFG_ReadField(after, f.where);
        // Raw numbers decide whether a field changed; the text only describes the change.
        if (was == now) continue;
        FieldChange change{std::string(f.label), CFG_FieldText(f, was), CFG_FieldText(f, now), std::string(f.unit)};
        // Different numbers can show alike once rounded to km/h. Adding the stored numbers keeps
        // such an entry from reading as no change, for example 101 (22977) against 101 (22978).
        if (change.before == change.after) {
            change.before += " (" + std::to_string(was) + ")";
            change.after += " (" + std::to_string(now) + ")";
        }
        changes.push_back(std::move(change));
    }

    std::array<std::uint8_t, kImageAreaSize> a{}, b{};
    CFG_Encode(old, layout, a.data());
    CFG_Encode(after, layout, b.data());
    // Rebuilt on every call by encoding an all-ones value.
    const std::array<std::uint8_t, kImageAreaSize> carried = carriedBits();
    for (int i = 0; i < CFG_ImageSize(layout); ++i) {
        const auto at = static_cast<std::size_t>(i);
        // XOR marks the bits that differ, ~carried keeps only the bits no field covers, and & 0xFF
        // drops the high bits that ~ adds after promotion to int. In byte 79, 0x81 against 0x80
        // leaves 0x01 and gives an entry; 0x80 against 0x00 leaves nothing.
        if (((a[at] ^ b[at]) & ~carried[at] & 0xFF) == 0) continue;
        // The entry shows the whole byte on both sides, including any bits that fields carry.
        changes.push_back({"Byte " + std::to_string(i) + " (no control)", hexByte(a[at]), hexByte(b[at]), ""});
    }
    return changes;
}

std::vector<FieldChange> CFG_CompareImages(const std::uint8_t* before, const std::uint8_t* after, int size)
{
    // A null image, or a size other than the two layouts, gives an empty list, the same result as
    // two equal images.
    if (!before || !after || (size != kImageNewSize && size != kImageOldSize)) return {};
    const ImageLayout layout = size == kImageNewSize ? ImageLayout::New : ImageLayout::Old;
    // Zero-initialised, so an old-layout decode leaves both extensions zero and equal.
    ConfigRecords a{}, b{};
    CFG_Decode(a, layout, before);
    CFG_Decode(b, layout, after);
    return CFG_Compare(a, b, layout);
}

// ---- products -----------------------------------------------------------------------------

namespace {

struct NameRule {
    // Decides from the configuration, the controller's answer, or both, whether this rule names
    // the product.
    bool (*applies)(const ConfigRecords&, const ProductIdentity&);
    ProductInfo info;
};

// Compares the version answer's product byte with an ASCII letter; case matters, which is why
// Varno lists 'A' and 'a' separately.
constexpr bool code(const ProductIdentity& p, char letter)
{
    return p.productCode == static_cast<std::uint8_t>(letter);
}

// Cruise without the limiter and without the variant bit: the products that report no
// letter of their own are told apart by their configuration.
bool cruiseOnly(const ConfigRecords& c)
{
    // True only when cruiseFeature is set and both limitFeature and feature7 are clear.
    return c.spdlmt.cruiseFeature && !c.spdlmt.limitFeature && !c.spdlmt.feature7;
}

using C = const ConfigRecords&;
using P = const ProductIdentity&;
// The first rule that applies names the product. The configuration rules come before the
// letters B, T and W, so those products are named by their feature bits when these match.
// clang-format off
const NameRule kNameRules[] = {
    {[](C, P p) { return code(p, 'A') || code(p, 'a'); },   {"Varno", "Cruise + Limit", true, true, true, false}},
    {[](C, P p) { return code(p, 'F') && p.swVersion == 18 && p.productVariant == 'a'; },
                                                             {"VarnoDR", "Cruise + Limit + CAN", true, true, true, true}},
    {[](C, P p) { return code(p, 'F'); },                    {"VarnoC", "Cruise + Limit + CAN", true, true, true, true}},
    {[](C, P p) { return code(p, 'D'); },                    {"VarnoD", "Cruise + Limit + CAN + Display", true, true, true, true}},
    {[](C, P p) { return code(p, 'S'); },                    {"Ludra", "Limit", true, false, true, false}},
    {[](C, P p) { return code(p, 'H'); },                    {"LudraC", "Limit + CAN", true, false, true, true}},
    {[](C c, P) { return cruiseOnly(c) && c.can.canPresent == 0; }, {"Kesta", "Cruise", false, true, false, false}},
    {[](C c, P) { return cruiseOnly(c) && c.can.canPresent != 0; }, {"KestaC", "Cruise + CAN", false, true, false, true}},
    {[](C, P p) { return code(p, 'B'); },                    {"VarnoB", "Cruise + Limit + CAN", true, true, true, true}},
    {[](C, P p) { return code(p, 'T'); },                    {"TEST ONLY", "Cruise + Limit + CAN", true, true, true, true}},
    {[](C, P p) { return code(p, 'W'); },                    {"Pomex", "Cruise + Limit + CAN", true, true, true, true}},
    {[](C, P) { return true; },                              {"N/A", "N/A", false, false, false, false}},
};
// clang-format on

}  // namespace

// The first rule that applies wins, so the 'F' rule for version 18 with variant 'a' must stay
// above the plain 'F' rule. The last rule always applies, which makes the N/A entry the result for
// anything unmatched.
ProductInfo CFG_Product(const ConfigRecords& value, const ProductIdentity& product)
{
    for (const NameRule& rule : kNameRules)
        if (rule.applies(value, product)) return rule.info;
    // Gives the catch-all entry should the loop ever end without a match.
    return kNameRules[std::size(kNameRules) - 1].info;
}

std::vector<std::string> CFG_CheckProduct(const ConfigRecords& value, const ProductIdentity& product,
                                          const ConfigSource& source)
{
    std::vector<std::string> problems;
    // Product code 0 means no controller has answered, so nothing is checked.
    if (product.productCode == 0) return problems;
    const ProductInfo info = CFG_Product(value, product);
    const std::string name(info.name);
    // Only a product named by its own letter says what it has; the others are named by the
    // configuration itself.
    if (info.byLetter) {
        struct Feature {
            std::string_view name;
            bool inValue;
            bool inProduct;
        };
        // Each feature the value sets or lacks, paired with what the product entry says it has.
        const Feature features[] = {
            {"preset cruise speeds", value.spdlmt.cruiseFeature != 0, info.cruise},
            {"the speed limiter", value.spdlmt.limitFeature != 0, info.limit},
            {"CAN signals", value.can.canPresent != 0, info.can},
        };
        for (const Feature& f : features) {
            // A mismatch in either direction is reported, for example "Ludra has no preset cruise
            // speeds; the configuration sets them".
            if (f.inValue == f.inProduct) continue;
            problems.push_back(name + (f.inProduct ? " has " : " has no ") + std::string(f.name) +
                               (f.inValue ? "; the configuration sets them" : "; the configuration has none"));
        }
    }
    // Software version 18 or later speaks the new layout; 17 and below speak the old one.
    const ImageLayout controller = product.swVersion >= kFirstNewLayoutVersion ? ImageLayout::New : ImageLayout::Old;
    // Only files and backups carry a layout of their own to check against the controller.
    const bool fromFile = source.kind == ConfigSource::Kind::File || source.kind == ConfigSource::Kind::Backup;
    // A new-layout file going to a version 17 controller reads: "... (version 17) speaks the old
    // image layout; the configuration was made for the new one".
    if (fromFile && source.layout != controller)
        problems.push_back(name + " (version " + std::to_string(product.swVersion) + ") speaks the " +
                           (controller == ImageLayout::New ? "new" : "old") +
                           " image layout; the configuration was made for the " +
                           (controller == ImageLayout::New ? "old" : "new") + " one");
    // The old image ends before P30 and P31, so a third-sensor pedal type cannot carry its points
    // to that controller.
    if (controller == ImageLayout::Old && value.pedal.pedalType == kThirdSensorPedalType)
        problems.push_back("Pedal type: " + name + " (version " + std::to_string(product.swVersion) +
                           ") has no third pedal sensor; the configuration sets pedal type 1");
    // Applies only to products named by their letter that lack cruise, such as Ludra and LudraC;
    // products named by configuration are not checked here.
    if (info.byLetter && !info.cruise && value.cm.switchType == kOnOff2SwitchType)
        problems.push_back("Switch type: " + name +
                           " has no preset cruise speeds for the second ON/OFF switch; "
                           "the configuration sets Custom + ON/OFF2");
    return problems;
}

ConfigRecords CFG_AsShown(const ConfigRecords& value)
{
    ConfigRecords shown = value;
    // With speedLimiterOn clear, the fixed limit is replaced by kNoFixedLimit, as the panel would
    // show it.
    if (shown.can.speedLimiterOn == 0) shown.spdlmt.limitSpeed = kNoFixedLimit;
    // Bit 3 of cmByte1 is always cleared; the other bits of that byte are kept.
    shown.cm.cmByte1 &= static_cast<std::uint8_t>(~(1u << 3));
    return shown;
}
