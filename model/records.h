// The configuration records: the controller's whole configuration, one global record per
// settings group, zero at start.
//
// Each record's fields, in order and width, are that record's segment of the device image
// (model/mConfigure.h), except that 16-bit fields are big-endian in the image. Bit fields
// are numbered from the least significant bit of their byte (g++ on x86-64 allocates bit
// fields from the low bit up); a union names the whole byte where it travels as one.
#pragma once

#include <cstdint>
#include <string_view>

struct PedalRecord {
    std::uint8_t pedalType;     // 1: a pedal with a third sensor (p30, p31)
    std::uint16_t p10;          // sensor 1 at rest
    std::uint16_t p11;          // sensor 1 at full travel
    std::uint16_t p20;          // sensor 2 at rest
    std::uint16_t p21;          // sensor 2 at full travel
    std::uint8_t spare9;        // not interpreted; carried unchanged
    std::uint16_t limitSpeedD;  // speed unit
};

struct PpmRecord {
    std::uint16_t ppmWord;
    std::uint8_t ppmByte2;
    union {
        std::uint8_t ppmByte3;
        struct {
            std::uint8_t ppm3Lo : 4;
            std::uint8_t ppm3Hi : 4;
        };
    };
    union {
        std::uint8_t ppmByte4;
        struct {
            std::uint8_t ppm4Lo : 4;
            std::uint8_t ppm4Mid : 3;
            std::uint8_t brakeOverride : 1;
        };
    };
    std::uint8_t ppmByte5;
    std::uint8_t ppmByte6;
    std::uint8_t ppmByte7;
};

struct CmRecord {
    union {
        std::uint8_t cmByte0;
        struct {
            std::uint8_t switchDigital : 1;  // 1: digital switches, 0: resistor ladder
            std::uint8_t cmFlag1 : 1;
            std::uint8_t switchType : 3;  // 0..5 OEM preset, 6 custom, 7 custom with ON/OFF2
            std::uint8_t cmMode56 : 2;
            std::uint8_t cmFlag7 : 1;
        };
    };
    std::uint8_t cmByte1;          // bit 3 is shown; the rest is carried
    std::uint16_t cruiseSpeed1;    // speed unit
    std::uint16_t cruiseSpeed2;    // speed unit; ON/OFF2 window upper bound with switch type 7
    std::uint16_t cruiseSpeed3;    // speed unit; ON/OFF2 window lower bound with switch type 7
    std::uint8_t switchWindow[8];  // (upper, lower) of windows 1..4
};

struct SpdLmtRecord {
    union {
        std::uint8_t features;
        struct {
            std::uint8_t featureBits0to3 : 4;  // carried unchanged
            std::uint8_t limitFeature : 1;     // the product has the speed limiter
            std::uint8_t feature5 : 1;         // digital-switch option
            std::uint8_t cruiseFeature : 1;    // the product has preset cruise speeds
            std::uint8_t feature7 : 1;         // product variant bit used by the model names
        };
    };
    std::uint16_t limitSpeed;  // speed unit; 65000 means no fixed limit
    std::uint16_t limitSpeedB;
    std::uint16_t limitSpeedC;
    std::uint8_t limitFlags7;  // bit 7 is shown; the rest is carried
};

struct CanSignal {
    std::uint16_t idHigh;  // high half of the 32-bit identifier
    std::uint16_t idLow;   // low half
    std::uint8_t mb;       // bit number 0..63 of the value's most significant bit
    std::uint8_t lb;       // bit number of its least significant bit
    std::uint16_t res;     // resolution
};

struct CanRecord {
    union {
        std::uint8_t canFlags;
        struct {
            std::uint8_t canMode : 1;      // 0 MSB numbering, 1 LSB numbering of mb and lb
            std::uint8_t canSignalOn : 4;  // bit k: signal k in use
            std::uint8_t speedLimiterOn : 1;
            std::uint8_t canModeSel : 2;
        };
    };
    CanSignal canSignal[4];
    std::uint8_t canPresent;  // non-zero when the product has the CAN feature
    std::uint8_t canChoice;
    union {
        std::uint8_t rpmFlags;
        struct {
            std::uint8_t rpmCarried : 7;  // carried unchanged
            std::uint8_t rpmSafety : 1;
        };
    };
};

// Fields of the new image only.
struct ExtRecord {
    std::uint16_t p30;  // sensor 3 at rest
    std::uint16_t p31;  // sensor 3 at full travel
    std::uint16_t extWord4;
};

// Scratch: the ON/OFF2 window computed from an entered resistance, before it is stored in
// cruiseSpeed2/cruiseSpeed3. Never part of an image.
struct CmAddRecord {
    std::uint8_t onOff2Upper;
    std::uint8_t onOff2Lower;
};

// The records of one device image, in image order. A configuration value (model/config.h)
// is built on them; the global records below name the fields of the current value.
struct ConfigRecords {
    PedalRecord pedal;
    PpmRecord ppm;
    CmRecord cm;
    SpdLmtRecord spdlmt;
    CanRecord can;
    ExtRecord ext;
};

// The records of the current configuration (CFG_Current() in model/config.h), by the names
// the callbacks and the operator scripts use.
extern PedalRecord& objPedal;
extern PpmRecord& objPPM;
extern CmRecord& objCM;
extern SpdLmtRecord& objSPDLMT;
extern CanRecord& objCAN;
extern ExtRecord& objEXT;
// Panel scratch, never part of a configuration.
extern CmAddRecord objCMAdd;

// Speed unit: configuration speeds count 1/227.5 km/h.
inline constexpr double kSpeedUnitsPerKmh = 227.5;
// limitSpeed value meaning "no fixed limit".
inline constexpr std::uint16_t kNoFixedLimit = 65000;
// Stored limits above this (240 km/h) are shown as "NO LIMIT".
inline constexpr std::uint16_t kHighestShownLimit = 54600;
// Shown in MAIN_LIMIT_SPEED (and in change lines) while there is no fixed limit.
inline constexpr std::string_view kNoLimitText = "NO LIMIT";

// cmByte0.switchType 6 is a ladder of entered resistances; 7 adds a second on/off switch
// whose window cruiseSpeed2 and cruiseSpeed3 carry.
inline constexpr int kCustomSwitchType = 6;
inline constexpr int kOnOff2SwitchType = 7;
// A pedal with a third sensor, whose points only the new image layout carries.
inline constexpr int kThirdSensorPedalType = 1;

// Pages of MAIN_SWITCH_TAB, one per value of cmByte0.switchDigital's choice.
inline constexpr int kDigitalSwitchPage = 0;
inline constexpr int kResistorSwitchPage = 1;

// The resistor switch ladder: each switch resistance R forms a divider with a 680 ohm
// pull-up, which the controller reads as 255 R / (R + 680) on an 8-bit input; switchWindow
// holds windows of those readings.
inline constexpr double kLadderPullUpOhms = 680.0;
inline constexpr double kLadderFullScale = 255.0;
// Largest reading a window is centred on, so that 255 - reading is never zero.
inline constexpr double kLadderLargestReading = 254.0;
