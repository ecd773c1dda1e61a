// One whole configuration as a value: the records of the device image, the CAN message sets
// and where it came from. Decoded, encoded, compared and checked here, with no panel: the
// panel shows a value and hands one back (panels/funUtility.h), the files read and write
// values (model/mConfigure.h), and the conversation sends and receives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/mCANdatabase.h"
#include "model/records.h"

inline constexpr int kImageNewSize = 86;
inline constexpr int kImageOldSize = 80;
inline constexpr int kImageAreaSize = 88;  // encoders clear this much
// Controllers from this software version on speak the new image layout.
inline constexpr int kFirstNewLayoutVersion = 18;

// The two layouts of the device image: controllers from software version 18 on, and the
// older ones, whose image ends before the third pedal sensor.
enum class ImageLayout : std::uint8_t { New, Old };
constexpr int CFG_ImageSize(ImageLayout layout) { return layout == ImageLayout::New ? kImageNewSize : kImageOldSize; }

// Who a controller says it is in its version answer.
struct ProductIdentity {
    std::uint8_t productCode;     // product letter from the version response
    std::uint8_t swVersion;       // 0..99; 18 or more selects the new image layout
    std::uint8_t productVariant;  // further product byte from the version response
};

// Where a configuration came from.
struct ConfigSource {
    enum class Kind : std::uint8_t { None, Controller, File, Backup };
    Kind kind = Kind::None;
    ProductIdentity product{};  // of a controller: what its version answer said
    std::string path;           // of a file or a backup
    // The image layout it was made for: an old-layout settings file, or an old controller.
    ImageLayout layout = ImageLayout::New;
};

struct Config : ConfigRecords {
    CanDatabase canSets{};
    ConfigSource source;
};

// The configuration the panel shows and the conversation writes; the global records
// (objPedal, objCM, ...) and CAMData name its parts.
Config& CFG_Current();

// Encodes value's records into out (88 bytes): the image of the layout, the rest zero.
void CFG_Encode(const ConfigRecords& value, ImageLayout layout, std::uint8_t* out);
// Decodes an image of the layout into value's records. The old layout leaves the fields it
// lacks (value.ext) as they were.
void CFG_Decode(ConfigRecords& value, ImageLayout layout, const std::uint8_t* in);

// ---- fields -------------------------------------------------------------------------------

// Where a field lives in the records: a 16-bit word, a whole byte, or `width` bits of a
// byte from bit `shift` up.
struct FieldRef {
    std::uint16_t at;  // byte offset inside ConfigRecords
    bool word;
    std::uint8_t shift;
    std::uint8_t width;
};
unsigned CFG_ReadField(const ConfigRecords& value, const FieldRef& field);
// Keeps only the value's low bits that fit the field (so -1 stores as all ones, 300 in a
// byte as 44); the other bits of a shared byte stay as they were.
void CFG_WriteField(ConfigRecords& value, const FieldRef& field, unsigned long long number);

// How a field's number reads for the operator.
enum class FieldText : std::uint8_t {
    Number,      // decimal
    Hex,         // hexadecimal, lower case, no prefix
    Speed,       // km/h to the nearest whole one
    Limit,       // km/h, or "NO LIMIT" above 240 km/h
    RingA,       // two bits as the choice 0..3 (choice = 3 - (2 x bit 5 + bit 6))
    RingB,       // two bits as the choice 1..4 (choice = 1 + 2 x bit 6 + bit 7)
    SwitchType,  // "OEM preset 0".."OEM preset 5", "Custom", "Custom + ON/OFF2"
};
// When a field takes part in comparisons: cruise speeds 2 and 3 share their words with the
// ON/OFF2 window, so which of the two is compared follows the switch type.
enum class FieldUse : std::uint8_t { Always, NotOnOff2, OnOff2 };

// Every field a control carries, in the panel's order.
enum class FieldId : std::uint8_t {
    CanChoice,
    Can1Enable,
    Can2Enable,
    Can3Enable,
    Can4Enable,
    CanBitOrder,
    Can1IdHigh,
    Can1IdLow,
    Can1Msb,
    Can1Lsb,
    Can1Res,
    Can2IdHigh,
    Can2IdLow,
    Can2Msb,
    Can2Lsb,
    Can2Res,
    Can3IdHigh,
    Can3IdLow,
    Can3Msb,
    Can3Lsb,
    Can3Res,
    Can4IdHigh,
    Can4IdLow,
    Can4Msb,
    Can4Lsb,
    Can4Res,
    PpmWord,
    PpmByte2,
    Ppm3High,
    Ppm4Low,
    PpmByte5,
    PpmByte6,
    PpmByte7,
    PedalType,
    P10,
    P11,
    P20,
    P21,
    P30,
    P31,
    ExtWord4,
    CanMode,
    SwitchInput,
    CmMode,
    CmFlag7,
    SpeedLimiter,
    RpmSafety,
    CmByte1Bit3,
    LimitFlag7,
    DigitalOption1,
    DigitalOption2,
    SwitchType,
    Window1Upper,
    Window1Lower,
    Window2Upper,
    Window2Lower,
    Window3Upper,
    Window3Lower,
    Window4Upper,
    Window4Lower,
    Ppm3Low,
    Ppm4Mid,
    BrakeOverride,
    Cruise1,
    Cruise2,
    Cruise3,
    OnOff2Upper,
    OnOff2Lower,
    Limit,
    LimitB,
    LimitC,
    LimitD,
};
struct ConfigField {
    FieldId id;
    std::string_view label;  // as change lines, comparisons and the review name it
    std::string_view unit;   // "km/h", or empty
    FieldRef where;
    FieldText text;
    FieldUse use;
};
std::span<const ConfigField> CFG_Fields();
const ConfigField& CFG_Field(FieldId id);
// Whether the field takes part in comparisons of a configuration with (onOff2) or without the
// second ON/OFF switch.
bool CFG_FieldCompared(const ConfigField& field, bool onOff2);
// A field's number in the operator's terms (km/h, "NO LIMIT", a switch type's name...).
std::string CFG_FieldText(const ConfigField& field, unsigned number);

// A speed in configuration units to the nearest whole km/h: a whole km/h stored (cut toward
// zero) shows as itself again.
int CFG_SpeedKmh(unsigned units);

// Two-bit rings: the choice shown for the two bits, and the bits a choice stores; -1 for a
// choice outside the ring whose bits stay as they were.
int CFG_RingChoice(FieldText ring, unsigned bits);
int CFG_RingBits(FieldText ring, int choice);

// What showing value on the panel makes of it, with no edit: with the speed limiter off there
// is no fixed limit (65000), and bit 3 of cmByte1 shows, and so stores, as 0. A write of an
// unedited panel sends these corrections.
ConfigRecords CFG_AsShown(const ConfigRecords& value);

// ---- comparing ----------------------------------------------------------------------------

// One field that differs between two configurations, in the terms of its control.
struct FieldChange {
    std::string label;   // the control's label
    std::string before;  // km/h, "NO LIMIT", a flag as 0 or 1, a ring's item...
    std::string after;
    std::string unit;  // "km/h", or empty
};
// Compares two configurations as images of the layout, field by field: one entry per field
// that differs, in the panel's order (cruise speeds 2 and 3, or the ON/OFF2 window when
// after has switch type 7), then one per image byte whose differing bits no field carries.
// Two values shown alike (101 km/h is 22977 or 22978) carry their stored numbers too.
// The old layout compares no field it lacks.
std::vector<FieldChange> CFG_Compare(const ConfigRecords& before, const ConfigRecords& after, ImageLayout layout);
// "Cruise 1 (km/hr): file 55, controller 50": one change as a line naming where each of its
// two values is (beforeName for before, afterName for after).
std::string CFG_DifferenceLine(const FieldChange& change, std::string_view beforeName, std::string_view afterName);
// The same for two images of size bytes (kImageNewSize or kImageOldSize); any other size
// gives no entries.
std::vector<FieldChange> CFG_CompareImages(const std::uint8_t* before, const std::uint8_t* after, int size);

// ---- products -----------------------------------------------------------------------------

// What the name rules make of a configuration and a version answer.
struct ProductInfo {
    std::string_view name;
    std::string_view features;
    bool byLetter;  // named by the letter of its version answer, which fixes its features
    bool cruise;    // has preset cruise speeds
    bool limit;     // has the speed limiter
    bool can;       // has the CAN signals
};
ProductInfo CFG_Product(const ConfigRecords& value, const ProductIdentity& product);
// What in value does not suit the product, one line each, naming the field and the product:
// a feature the value sets that the product lacks, or lacks that the product has (only for a
// product known by its own letter); an image layout other than the controller's (value made
// for the old layout, by its source, and the reverse); a pedal with a third sensor (pedal
// type 1) for a controller of the old layout, which has no place for its points; the second
// ON/OFF switch (switch type 7) on a product without preset cruise speeds. Empty when it
// suits, or when no controller has answered (product code 0).
std::vector<std::string> CFG_CheckProduct(const ConfigRecords& value, const ProductIdentity& product,
                                          const ConfigSource& source = {});
