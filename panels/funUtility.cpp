#include "panels/funUtility.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "app/globals.h"
#include "link/uRS232Link.h"
#include "model/mCMdatabase.h"
#include "model/mConfigure.h"
#include "model/records.h"
#include "panels/funPedal.h"
#include "panels/funProduct.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

// ---- message log ------------------------------------------------------------------------

// A log line is built in a fixed buffer; a longer message is cut to fit.
constexpr std::size_t kLogLineSize = 300;
// A box holding more lines than this is emptied before the next line goes in.
constexpr int kLogMaxLines = 120;

// ---- entry texts ------------------------------------------------------------------------

// Every entry field bound to the records holds at most 11 characters.
constexpr std::size_t kEntryTextSize = 12;
// Numbers are formatted into a buffer of this size.
constexpr std::size_t kShownTextSize = 24;

// ---- where a value lives in the records ------------------------------------------------

// A 16-bit word, a whole byte, or `width` bits of a byte from bit `shift` up.
struct Field {
    std::uint16_t* word;
    std::uint8_t* byte;
    std::uint8_t shift;
    std::uint8_t width;
};
constexpr Field word(std::uint16_t* w) { return {w, nullptr, 0, 16}; }
constexpr Field byte(std::uint8_t* b) { return {nullptr, b, 0, 8}; }
constexpr Field bits(std::uint8_t* b, int shift, int width)
{
    return {nullptr, b, static_cast<std::uint8_t>(shift), static_cast<std::uint8_t>(width)};
}

unsigned readField(const Field& f)
{
    if (f.word) return *f.word;
    return (*f.byte >> f.shift) & ((1u << f.width) - 1u);
}

// Keeps only the value's low bits that fit the field (so -1 stores as all ones, 300 in a
// byte as 44); the other bits of a shared byte stay as they were.
void writeField(const Field& f, unsigned long long value)
{
    if (f.word) {
        *f.word = static_cast<std::uint16_t>(value);
        return;
    }
    const unsigned mask = ((1u << f.width) - 1u) << f.shift;
    const unsigned bits = (static_cast<unsigned>(value) << f.shift) & mask;
    *f.byte = static_cast<std::uint8_t>((*f.byte & ~mask) | bits);
}

// A real number cut toward zero, then taken modulo 2^16 like every stored integer. A value
// that is not finite has no integer part and stores 0.
unsigned long long wrapReal(double value)
{
    if (!std::isfinite(value)) return 0;
    double wrapped = std::fmod(std::trunc(value), 65536.0);
    if (wrapped < 0) wrapped += 65536.0;
    return static_cast<unsigned long long>(wrapped);
}

// Shown to the nearest km/h: a whole km/h stored (cut toward zero) shows as itself again.
int speedKmh(unsigned units) { return static_cast<int>(std::lround(units / kSpeedUnitsPerKmh)); }

// ---- two-bit rings ----------------------------------------------------------------------

// A ring whose values firstValue..firstValue+3 stand for the four states of two bits.
struct RingMap {
    int firstValue;
    std::array<std::uint8_t, 4> bits;  // the two bits, lower bit in bit 0, per ring value
    int otherValues;                   // index into bits for any other ring value; -1 keeps the bits
};

// MAIN_CM_MODE: ring 0..3 <-> (bit 5, bit 6) = (1,1), (1,0), (0,1), (0,0).
constexpr RingMap kRingA{0, {0b11, 0b01, 0b10, 0b00}, -1};
// MAIN_CAN_MODE: ring 1..4 <-> (bit 6, bit 7) = (0,0), (0,1), (1,0), (1,1).
constexpr RingMap kRingB{1, {0b00, 0b10, 0b01, 0b11}, 3};

int ringValue(const RingMap& map, unsigned bits)
{
    for (int i = 0; i < 4; ++i)
        if (map.bits[i] == bits) return map.firstValue + i;
    return map.firstValue;
}

void storeRing(const RingMap& map, const Field& field, int value)
{
    const int index = value - map.firstValue;
    if (index >= 0 && index < 4)
        writeField(field, map.bits[index]);
    else if (map.otherValues >= 0)
        writeField(field, map.bits[map.otherValues]);
}

// ---- the binding table ------------------------------------------------------------------

enum class Page : std::uint8_t { Main, Digital, Resistor };

enum class Kind : std::uint8_t {
    None,   // not bound in this direction
    Flag,   // one bit as 0 or 1
    Int,    // the control's integer value, cut to the field
    Dec,    // decimal text, whole-number parse, cut to the field
    Hex,    // hexadecimal text (stored only; shown by the CAN table)
    Speed,  // km/h text; the field counts 1/227.5 km/h
    Real,   // real-number text, cut toward zero and to the field (stored only)
    Ohms,   // resistance of the window at this byte and the next one (shown only)
    RingA,
    RingB,
    Zero,   // always shown as 0
    Limit,  // the speed limit: km/h, or "NO LIMIT" (shown and stored by its own code)
};

// Groups of rows, in the order the display runs them.
enum class Show : std::uint8_t {
    None,
    Can,
    Ppm,
    Pedal,
    Modes,
    Rpm,
    Pages,
    Windows,
    PpmLate,
    Cruise1,
    Cruise23,
    OnOff2,
    LimitGroup
};
// Groups of rows, in the order the store runs them.
enum class Take : std::uint8_t { None, Can, Ppm, Pedal, Modes, Pages, Windows, PpmLate, Cruise, LimitGroup, OnOff2 };

struct Binding {
    ControlId control;
    Page page;
    Field field;
    Kind show;
    Show showGroup;
    Kind take;
    Take takeGroup;
};

using K = Kind;
using S = Show;
using T = Take;
constexpr Page M = Page::Main;
constexpr Page P0 = Page::Digital;
constexpr Page P1 = Page::Resistor;

constexpr std::uint8_t* kCanFlags = &objCAN.canFlags;
constexpr std::uint8_t* kCmByte0 = &objCM.cmByte0;
constexpr std::uint8_t* kWin = objCM.switchWindow;
constexpr CanSignal* kSig = objCAN.canSignal;

// Rows in table order are also the order inside each group. MAIN_LIMIT_SPEED, the speed
// limiter's display, MAIN_COM_PORT and MAIN_CAN_LIST follow their own rules in code; the
// limit's row is in the table for what the rows share (the exact value kept, comparisons).
// clang-format off
constexpr Binding kBindings[] = {
    // control              page field                                  show      group        take      group
    {MAIN_CAN_CHOICE,       M,  byte(&objCAN.canChoice),                K::Int,   S::Can,      K::Int,   T::Can},
    {MAIN_CAN1_ENABLE,      M,  bits(kCanFlags, 1, 1),                  K::Flag,  S::Can,      K::Flag,  T::Can},
    {MAIN_CAN2_ENABLE,      M,  bits(kCanFlags, 2, 1),                  K::Flag,  S::Can,      K::Flag,  T::Can},
    {MAIN_CAN3_ENABLE,      M,  bits(kCanFlags, 3, 1),                  K::Flag,  S::Can,      K::Flag,  T::Can},
    {MAIN_CAN4_ENABLE,      M,  bits(kCanFlags, 4, 1),                  K::Flag,  S::Can,      K::Flag,  T::Can},
    {MAIN_CAN_FLAG0,        M,  bits(kCanFlags, 0, 1),                  K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN1_ID,          M,  word(&kSig[0].idHigh),                  K::None,  S::None,     K::Hex,   T::Can},
    {MAIN_CAN1_ID2,         M,  word(&kSig[0].idLow),                   K::None,  S::None,     K::Hex,   T::Can},
    {MAIN_CAN1_MB,          M,  byte(&kSig[0].mb),                      K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN1_LB,          M,  byte(&kSig[0].lb),                      K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN1_RES,         M,  word(&kSig[0].res),                     K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN2_ID,          M,  word(&kSig[1].idHigh),                  K::None,  S::None,     K::Hex,   T::Can},
    {MAIN_CAN2_ID2,         M,  word(&kSig[1].idLow),                   K::None,  S::None,     K::Hex,   T::Can},
    {MAIN_CAN2_MB,          M,  byte(&kSig[1].mb),                      K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN2_LB,          M,  byte(&kSig[1].lb),                      K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN2_RES,         M,  word(&kSig[1].res),                     K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN3_ID,          M,  word(&kSig[2].idHigh),                  K::None,  S::None,     K::Hex,   T::Can},
    {MAIN_CAN3_ID2,         M,  word(&kSig[2].idLow),                   K::None,  S::None,     K::Hex,   T::Can},
    {MAIN_CAN3_MB,          M,  byte(&kSig[2].mb),                      K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN3_LB,          M,  byte(&kSig[2].lb),                      K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN3_RES,         M,  word(&kSig[2].res),                     K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN4_ID,          M,  word(&kSig[3].idHigh),                  K::None,  S::None,     K::Hex,   T::Can},
    {MAIN_CAN4_ID2,         M,  word(&kSig[3].idLow),                   K::None,  S::None,     K::Hex,   T::Can},
    {MAIN_CAN4_MB,          M,  byte(&kSig[3].mb),                      K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN4_LB,          M,  byte(&kSig[3].lb),                      K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN4_RES,         M,  word(&kSig[3].res),                     K::None,  S::None,     K::Dec,   T::Can},

    {MAIN_PPM_WORD,         M,  word(&objPPM.ppmWord),                  K::Dec,   S::Ppm,      K::Dec,   T::Ppm},
    {MAIN_PPM_BYTE2,        M,  byte(&objPPM.ppmByte2),                 K::Dec,   S::Ppm,      K::Dec,   T::Ppm},
    {MAIN_PPM3_HI,          M,  bits(&objPPM.ppmByte3, 4, 4),           K::Int,   S::Ppm,      K::Int,   T::Ppm},
    {MAIN_PPM4_LO,          M,  bits(&objPPM.ppmByte4, 0, 4),           K::Dec,   S::Ppm,      K::Dec,   T::Ppm},
    {MAIN_PPM_BYTE5,        M,  byte(&objPPM.ppmByte5),                 K::Dec,   S::Ppm,      K::Dec,   T::Ppm},
    {MAIN_PPM_BYTE6,        M,  byte(&objPPM.ppmByte6),                 K::Dec,   S::Ppm,      K::Dec,   T::Ppm},
    {MAIN_PPM_BYTE7,        M,  byte(&objPPM.ppmByte7),                 K::Dec,   S::Ppm,      K::Dec,   T::Ppm},

    {MAIN_PEDAL_TYPE_TEXT,  M,  byte(&objPedal.pedalType),              K::Dec,   S::Pedal,    K::Dec,   T::Pedal},
    {MAIN_PEDAL_TYPE,       M,  byte(&objPedal.pedalType),              K::Int,   S::Pedal,    K::None,  T::None},
    {MAIN_PEDAL_P10,        M,  word(&objPedal.p10),                    K::Dec,   S::Pedal,    K::Dec,   T::Pedal},
    {MAIN_PEDAL_P11,        M,  word(&objPedal.p11),                    K::Dec,   S::Pedal,    K::Dec,   T::Pedal},
    {MAIN_PEDAL_P20,        M,  word(&objPedal.p20),                    K::Dec,   S::Pedal,    K::Dec,   T::Pedal},
    {MAIN_PEDAL_P21,        M,  word(&objPedal.p21),                    K::Dec,   S::Pedal,    K::Dec,   T::Pedal},
    {MAIN_PEDAL_P30,        M,  word(&objEXT.p30),                      K::Dec,   S::Pedal,    K::Dec,   T::Pedal},
    {MAIN_PEDAL_P31,        M,  word(&objEXT.p31),                      K::Dec,   S::Pedal,    K::Dec,   T::Pedal},
    {MAIN_EXT_WORD4,        M,  word(&objEXT.extWord4),                 K::Dec,   S::Pedal,    K::Dec,   T::Pedal},

    {MAIN_CAN_MODE,         M,  bits(kCanFlags, 6, 2),                  K::RingB, S::Can,      K::RingB, T::Modes},
    {MAIN_LAC_TYPE,         M,  bits(kCmByte0, 0, 1),                   K::Flag,  S::Modes,    K::Flag,  T::Modes},
    {MAIN_CM_MODE,          M,  bits(kCmByte0, 5, 2),                   K::RingA, S::Modes,    K::RingA, T::Modes},
    {MAIN_CM_FLAG7,         M,  bits(kCmByte0, 7, 1),                   K::Flag,  S::Modes,    K::Flag,  T::Modes},
    {MAIN_SPEED_LIMITER,    M,  bits(kCanFlags, 5, 1),                  K::None,  S::None,     K::Flag,  T::Modes},
    {MAIN_RPM_SAFETY,       M,  bits(&objCAN.rpmFlags, 7, 1),           K::Flag,  S::Rpm,      K::Flag,  T::Modes},
    {MAIN_CM_BYTE1_BIT3,    M,  bits(&objCM.cmByte1, 3, 1),             K::Zero,  S::Modes,    K::Flag,  T::Modes},
    {MAIN_LIMIT_FLAG7,      M,  bits(&objSPDLMT.limitFlags7, 7, 1),     K::Flag,  S::Modes,    K::Flag,  T::Modes},

    {DIGSW_CM_FLAG1,        P0, bits(kCmByte0, 1, 1),                   K::Flag,  S::Pages,    K::Flag,  T::Pages},
    {DIGSW_FEATURE5,        P0, bits(&objSPDLMT.features, 5, 1),        K::Flag,  S::Pages,    K::Flag,  T::Pages},
    {RESSW_TYPE,            P1, bits(kCmByte0, 2, 3),                   K::Int,   S::Pages,    K::Int,   T::Pages},
    {RESSW_OHM1,            P1, byte(&kWin[0]),                         K::Ohms,  S::Pages,    K::None,  T::None},
    {RESSW_OHM2,            P1, byte(&kWin[2]),                         K::Ohms,  S::Pages,    K::None,  T::None},
    {RESSW_OHM3,            P1, byte(&kWin[4]),                         K::Ohms,  S::Pages,    K::None,  T::None},
    {RESSW_OHM4,            P1, byte(&kWin[6]),                         K::Ohms,  S::Pages,    K::None,  T::None},

    {MAIN_WINDOW1_UPPER,    M,  byte(&kWin[0]),                         K::Dec,   S::Windows,  K::Dec,   T::Windows},
    {MAIN_WINDOW1_LOWER,    M,  byte(&kWin[1]),                         K::Dec,   S::Windows,  K::Dec,   T::Windows},
    {MAIN_WINDOW2_UPPER,    M,  byte(&kWin[2]),                         K::Dec,   S::Windows,  K::Dec,   T::Windows},
    {MAIN_WINDOW2_LOWER,    M,  byte(&kWin[3]),                         K::Dec,   S::Windows,  K::Dec,   T::Windows},
    {MAIN_WINDOW3_UPPER,    M,  byte(&kWin[4]),                         K::Dec,   S::Windows,  K::Dec,   T::Windows},
    {MAIN_WINDOW3_LOWER,    M,  byte(&kWin[5]),                         K::Dec,   S::Windows,  K::Dec,   T::Windows},
    {MAIN_WINDOW4_UPPER,    M,  byte(&kWin[6]),                         K::Dec,   S::Windows,  K::Real,  T::Windows},
    {MAIN_WINDOW4_LOWER,    M,  byte(&kWin[7]),                         K::Dec,   S::Windows,  K::Dec,   T::Windows},

    {MAIN_PPM3_LO,          M,  bits(&objPPM.ppmByte3, 0, 4),           K::Int,   S::PpmLate,  K::Int,   T::PpmLate},
    {MAIN_PPM4_MID,         M,  bits(&objPPM.ppmByte4, 4, 3),           K::Int,   S::PpmLate,  K::Int,   T::PpmLate},
    {MAIN_BRAKE_OVERRIDE,   M,  bits(&objPPM.ppmByte4, 7, 1),           K::Flag,  S::PpmLate,  K::Flag,  T::PpmLate},

    {MAIN_CRUISE_SPEED1,    M,  word(&objCM.cruiseSpeed1),              K::Speed, S::Cruise1,  K::Speed, T::Cruise},
    {MAIN_CRUISE_SPEED2,    M,  word(&objCM.cruiseSpeed2),              K::Speed, S::Cruise23, K::Speed, T::Cruise},
    {MAIN_CRUISE_SPEED3,    M,  word(&objCM.cruiseSpeed3),              K::Speed, S::Cruise23, K::Speed, T::Cruise},
    {MAIN_ONOFF2_UPPER,     M,  word(&objCM.cruiseSpeed2),              K::Dec,   S::OnOff2,   K::Real,  T::OnOff2},
    {MAIN_ONOFF2_LOWER,     M,  word(&objCM.cruiseSpeed3),              K::Dec,   S::OnOff2,   K::Real,  T::OnOff2},

    {MAIN_LIMIT_SPEED,      M,  word(&objSPDLMT.limitSpeed),            K::Limit, S::None,     K::Limit, T::None},
    {MAIN_LIMIT_SPEED_B,    M,  word(&objSPDLMT.limitSpeedB),           K::Speed, S::LimitGroup, K::Speed, T::LimitGroup},
    {MAIN_LIMIT_SPEED_C,    M,  word(&objSPDLMT.limitSpeedC),           K::Speed, S::LimitGroup, K::Speed, T::LimitGroup},
    {MAIN_LIMIT_SPEED_D,    M,  word(&objPedal.limitSpeedD),            K::Speed, S::LimitGroup, K::Speed, T::LimitGroup},
};
// clang-format on

constexpr std::size_t kRowCount = std::size(kBindings);

std::size_t rowIndex(const Binding& b) { return static_cast<std::size_t>(&b - kBindings); }

const Binding& rowOf(ControlId control)
{
    for (const Binding& b : kBindings)
        if (b.control == control) return b;
    return kBindings[0];
}

// What the last display put into a stored control, read back from the control, and the
// field's exact value then. A control still showing that text stores the exact value: the
// operator has not changed it, and a conversion (km/h, a ring that has no item for the
// value) would otherwise turn a value the panel cannot show into one it can.
struct ShownValue {
    bool valid = false;
    std::string text;
    unsigned exact = 0;
};
std::array<ShownValue, kRowCount> gShown;
std::array<bool, kRowCount> gDisplayed;
// MAIN_NO_FIXED_LIMIT as the last display left it; -1 before any display.
int gShownNoFixedLimit = -1;

int pageHandle(Page page)
{
    if (page == Page::Main) return apData_pmain;
    return fUTI_SwitchPageHandle(page == Page::Digital ? kDigitalSwitchPage : kResistorSwitchPage);
}

std::string controlText(const Binding& b)
{
    std::string text;
    GetCtrlVal(pageHandle(b.page), b.control, text);
    return text;
}

// Called once the whole display has run: later steps may rewrite a control an earlier one filled.
void rememberShownValues()
{
    for (std::size_t i = 0; i < kRowCount; ++i) {
        const Binding& b = kBindings[i];
        // MAIN_CM_BYTE1_BIT3 shows 0 whatever the record holds, and stores what it shows.
        const bool kept = gDisplayed[i] && b.take != Kind::None && b.show != Kind::Zero;
        gShown[i] = kept ? ShownValue{true, controlText(b), readField(b.field)} : ShownValue{};
    }
    GetCtrlVal(apData_pmain, MAIN_NO_FIXED_LIMIT, gShownNoFixedLimit);
}

// Stores the exact value shown last when the control still shows it; false otherwise.
bool keepShownValue(const Binding& b)
{
    const ShownValue& shown = gShown[rowIndex(b)];
    if (!shown.valid || controlText(b) != shown.text) return false;
    writeField(b.field, shown.exact);
    return true;
}

void showRow(const Binding& b)
{
    gDisplayed[rowIndex(b)] = b.show != Kind::None;
    const int panel = pageHandle(b.page);
    const unsigned value = readField(b.field);
    switch (b.show) {
    case Kind::Flag:
    case Kind::Int: SetCtrlVal(panel, b.control, static_cast<int>(value)); break;
    case Kind::Dec: fUTI_ShowNumber(panel, b.control, value); break;
    case Kind::Speed: fUTI_ShowNumber(panel, b.control, speedKmh(value)); break;
    case Kind::Ohms: fUTI_ShowNumber(panel, b.control, fUTI_WindowOhms(b.field.byte[0], b.field.byte[1])); break;
    case Kind::RingA: SetCtrlVal(panel, b.control, ringValue(kRingA, value)); break;
    case Kind::RingB: SetCtrlVal(panel, b.control, ringValue(kRingB, value)); break;
    case Kind::Zero: SetCtrlVal(panel, b.control, 0); break;
    case Kind::None:
    case Kind::Hex:
    case Kind::Real:
    case Kind::Limit: break;
    }
}

void takeRow(const Binding& b)
{
    if (keepShownValue(b)) return;
    const int panel = pageHandle(b.page);
    switch (b.take) {
    case Kind::Flag:
    case Kind::Int: {
        int value = 0;
        GetCtrlVal(panel, b.control, value);
        writeField(b.field, static_cast<unsigned long long>(value));
        break;
    }
    case Kind::Dec: writeField(b.field, static_cast<unsigned long long>(fUTI_GetCtrlWhole(panel, b.control))); break;
    case Kind::Hex: {
        char text[kEntryTextSize] = "";
        GetCtrlVal(panel, b.control, text);
        writeField(b.field, static_cast<std::uint32_t>(fUTI_GetH2L(text)));
        break;
    }
    case Kind::Speed: writeField(b.field, wrapReal(fUTI_GetCtrlReal(panel, b.control) * kSpeedUnitsPerKmh)); break;
    case Kind::Real: writeField(b.field, wrapReal(fUTI_GetCtrlReal(panel, b.control))); break;
    case Kind::RingA:
    case Kind::RingB: {
        int value = 0;
        GetCtrlVal(panel, b.control, value);
        storeRing(b.take == Kind::RingA ? kRingA : kRingB, b.field, value);
        break;
    }
    case Kind::None:
    case Kind::Ohms:
    case Kind::Zero:
    case Kind::Limit: break;
    }
}

void showGroup(Show group)
{
    for (const Binding& b : kBindings)
        if (b.showGroup == group) showRow(b);
}

void takeGroup(Take group)
{
    for (const Binding& b : kBindings)
        if (b.takeGroup == group) takeRow(b);
}

void showSpeedLimiter()
{
    const bool on = objCAN.speedLimiterOn != 0;
    SetCtrlVal(apData_pmain, MAIN_SPEED_LIMITER, on ? 1 : 0);
    SetCtrlAttribute(apData_pmain, MAIN_NO_FIXED_LIMIT, ATTR_DIMMED, on ? 0 : 1);
}

// With the limiter off the controller has no fixed limit: the panel shows "NO LIMIT", and
// the store writes it, whatever limit the record holds. Showing leaves the record alone, so
// that what was read is still what the controller holds.
void showLimitSpeed()
{
    gDisplayed[rowIndex(rowOf(MAIN_LIMIT_SPEED))] = true;
    const bool noLimit = objCAN.speedLimiterOn == 0 || objSPDLMT.limitSpeed > kHighestShownLimit;
    SetCtrlVal(apData_pmain, MAIN_NO_FIXED_LIMIT, noLimit ? 1 : 0);
    if (noLimit)
        SetCtrlVal(apData_pmain, MAIN_LIMIT_SPEED, kNoLimitText);
    else
        fUTI_ShowNumber(apData_pmain, MAIN_LIMIT_SPEED, speedKmh(objSPDLMT.limitSpeed));
    SetCtrlAttribute(apData_pmain, MAIN_LIMIT_SPEED, ATTR_DIMMED, noLimit ? 1 : 0);
}

void takeLimitSpeed()
{
    int noFixedLimit = 0;
    GetCtrlVal(apData_pmain, MAIN_NO_FIXED_LIMIT, noFixedLimit);
    // The switch and the text as the display left them: the exact limit shown then, also one
    // above 240 km/h that is not the no-limit value.
    if (noFixedLimit == gShownNoFixedLimit && keepShownValue(rowOf(MAIN_LIMIT_SPEED))) return;
    if (noFixedLimit != 0)
        objSPDLMT.limitSpeed = kNoFixedLimit;
    else
        objSPDLMT.limitSpeed =
            static_cast<std::uint16_t>(wrapReal(fUTI_GetCtrlReal(apData_pmain, MAIN_LIMIT_SPEED) * kSpeedUnitsPerKmh));
}

void setDimmed(int panel, std::span<const ControlId> controls, bool dimmed)
{
    for (ControlId c : controls) SetCtrlAttribute(panel, c, ATTR_DIMMED, dimmed ? 1 : 0);
}

constexpr ControlId kCruiseSpeeds[] = {MAIN_CRUISE_SPEED1, MAIN_CRUISE_SPEED2, MAIN_CRUISE_SPEED3};
constexpr ControlId kLimitGroup[] = {MAIN_LIMIT_SPEED_B, MAIN_LIMIT_SPEED_C, MAIN_LIMIT_SPEED_D};
constexpr ControlId kLimitAll[] = {MAIN_NO_FIXED_LIMIT, MAIN_LIMIT_SPEED, MAIN_LIMIT_SPEED_B, MAIN_LIMIT_SPEED_C,
                                   MAIN_LIMIT_SPEED_D};
constexpr ControlId kCanControls[] = {MAIN_CAN_LIST,    MAIN_CAN_CHOICE,  MAIN_CAN1_ENABLE,
                                      MAIN_CAN2_ENABLE, MAIN_CAN3_ENABLE, MAIN_CAN4_ENABLE};
constexpr ControlId kResistorEntries[] = {RESSW_OHM1, RESSW_OHM2, RESSW_OHM3, RESSW_OHM4,
                                          RESSW_AUX1, RESSW_AUX2, RESSW_AUX3, RESSW_AUX4};
constexpr ControlId kResistances[] = {RESSW_OHM1, RESSW_OHM2, RESSW_OHM3, RESSW_OHM4};

// Names in the change list for controls whose own label says too little on its own (a
// "lower" beside its "upper", the unlabelled columns of CAN signals 2 to 4).
struct ChangeLabel {
    ControlId control;
    std::string_view label;
};
// clang-format off
constexpr ChangeLabel kChangeLabels[] = {
    {MAIN_PEDAL_TYPE_TEXT, "Pedal type"},
    {MAIN_PPM_BYTE2, "PPM byte 2"},       {MAIN_PPM_BYTE5, "PPM byte 5"},
    {MAIN_PPM_BYTE6, "PPM byte 6"},       {MAIN_PPM_BYTE7, "PPM byte 7"},
    {MAIN_WINDOW1_LOWER, "Window 1 lower"}, {MAIN_WINDOW2_LOWER, "Window 2 lower"},
    {MAIN_WINDOW3_LOWER, "Window 3 lower"}, {MAIN_WINDOW4_LOWER, "Window 4 lower"},
    {MAIN_ONOFF2_LOWER, "ON/OFF2 lower"},
    {MAIN_CAN1_ID, "Signal 1 ID high"}, {MAIN_CAN1_ID2, "Signal 1 ID low"}, {MAIN_CAN1_MB, "Signal 1 MSB"},
    {MAIN_CAN1_LB, "Signal 1 LSB"},     {MAIN_CAN1_RES, "Signal 1 resolution"},
    {MAIN_CAN2_ID, "Signal 2 ID high"}, {MAIN_CAN2_ID2, "Signal 2 ID low"}, {MAIN_CAN2_MB, "Signal 2 MSB"},
    {MAIN_CAN2_LB, "Signal 2 LSB"},     {MAIN_CAN2_RES, "Signal 2 resolution"},
    {MAIN_CAN3_ID, "Signal 3 ID high"}, {MAIN_CAN3_ID2, "Signal 3 ID low"}, {MAIN_CAN3_MB, "Signal 3 MSB"},
    {MAIN_CAN3_LB, "Signal 3 LSB"},     {MAIN_CAN3_RES, "Signal 3 resolution"},
    {MAIN_CAN4_ID, "Signal 4 ID high"}, {MAIN_CAN4_ID2, "Signal 4 ID low"}, {MAIN_CAN4_MB, "Signal 4 MSB"},
    {MAIN_CAN4_LB, "Signal 4 LSB"},     {MAIN_CAN4_RES, "Signal 4 resolution"},
};
// clang-format on

constexpr std::string_view kCruise3Label = "Cruise 3 (km/hr)";
constexpr std::string_view kOnOff2Label = "ON/OFF2 (\u03A9)";

}  // namespace

// ---- message log ------------------------------------------------------------------------

void fUTI_ShowMessage(std::string_view text)
{
    int hours = 0, minutes = 0, seconds = 0;
    CVI_GetSystemTime(&hours, &minutes, &seconds);

    char line[kLogLineSize];
    std::snprintf(line, sizeof line, "%02d:%02d:%02d %.*s", hours, minutes, seconds, static_cast<int>(text.size()),
                  text.data());

    int lines = 0;
    GetNumTextBoxLines(apData_pmain, MAIN_MESSAGE_LOG, &lines);
    if (lines > kLogMaxLines) ResetTextBox(apData_pmain, MAIN_MESSAGE_LOG, "");
    InsertTextBoxLine(apData_pmain, MAIN_MESSAGE_LOG, 0, line);
}

// ---- shared helpers ---------------------------------------------------------------------

int fUTI_SwitchPageHandle(int page)
{
    int handle = UIE_BAD_PANEL;
    GetPanelHandleFromTabPage(apData_pmain, MAIN_SWITCH_TAB, page, &handle);
    return handle;
}

void fUTI_SelectSwitchPage(int page)
{
    const int other = page == kDigitalSwitchPage ? kResistorSwitchPage : kDigitalSwitchPage;
    SetActiveTabPage(apData_pmain, MAIN_SWITCH_TAB, page);
    SetTabPageAttribute(apData_pmain, MAIN_SWITCH_TAB, page, ATTR_DIMMED, 0);
    SetTabPageAttribute(apData_pmain, MAIN_SWITCH_TAB, other, ATTR_DIMMED, 1);
}

long long fUTI_GetCtrlWhole(int panel, int control)
{
    char text[kEntryTextSize] = "";
    GetCtrlVal(panel, control, text);
    // Eleven characters always fit in a long long, so the parse cannot overflow.
    return std::strtoll(text, nullptr, 10);
}

double fUTI_GetCtrlReal(int panel, int control)
{
    char text[kEntryTextSize] = "";
    GetCtrlVal(panel, control, text);
    const double value = std::strtod(text, nullptr);
    if (std::isnan(value)) return 0.0;
    if (std::isinf(value)) return value > 0 ? DBL_MAX : -DBL_MAX;
    return value;
}

void fUTI_ShowNumber(int panel, int control, long long value)
{
    char text[kShownTextSize];
    std::snprintf(text, sizeof text, "%lld", value);
    SetCtrlVal(panel, control, text);
}

// ---- conversions ------------------------------------------------------------------------

int fUTI_WindowOhms(int upper, int lower)
{
    double v = (upper + lower) / 2.0;
    if (v >= kLadderLargestReading) v = kLadderLargestReading;
    return static_cast<int>(std::trunc(kLadderPullUpOhms * v / (kLadderFullScale - v)));
}

std::int32_t fUTI_GetH2L(char* text)
{
    if (text == nullptr) return 0;
    std::uint32_t result = 0;  // unsigned, so the high digits shift out without overflow
    for (char* c = text; *c != '\0'; ++c) {
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
        int digit;
        if (*c >= '0' && *c <= '9')
            digit = *c - '0';
        else if (*c >= 'A' && *c <= 'F')
            digit = *c - 'A' + 10;
        else
            return 0;
        result = result * 16u + static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(result);
}

// ---- record -> controls -----------------------------------------------------------------

void fUTI_SetObj2Table()
{
    // While a port is open the selector shows the port in use.
    if (RS232Data.isOpen == 0) SetCtrlVal(apData_pmain, MAIN_COM_PORT, static_cast<int>(RS232Data.port));
    fPRD_UpdateProductName();
    gDisplayed.fill(false);

    SetCtrlVal(apData_pmain, MAIN_CAN_LIST, 0);
    showGroup(Show::Can);
    showGroup(Show::Ppm);
    showGroup(Show::Pedal);
    showGroup(Show::Modes);
    showSpeedLimiter();
    showGroup(Show::Rpm);
    showGroup(Show::Pages);
    showGroup(Show::Windows);
    showGroup(Show::PpmLate);
    showGroup(Show::Cruise1);
    if (objCM.switchType != kOnOff2SwitchType) {
        showGroup(Show::Cruise23);
    } else {
        // Cruise speeds 2 and 3 hold the ON/OFF2 window; the third field shows its resistance.
        fUTI_ShowNumber(apData_pmain, MAIN_CRUISE_SPEED3, fUTI_WindowOhms(objCM.cruiseSpeed2, objCM.cruiseSpeed3));
        showGroup(Show::OnOff2);
    }
    showLimitSpeed();
    showGroup(Show::LimitGroup);

    fUTI_UpdateDimmed();
    fPDL_DrawPedale();
    rememberShownValues();
}

// ---- controls -> record -----------------------------------------------------------------

void fUTI_SetTable2Obj()
{
    int port = 0;
    if (GetCtrlVal(apData_pmain, MAIN_COM_PORT, port) >= 0) RS232Data.port = port;

    if (objCAN.canPresent != 0) takeGroup(Take::Can);
    takeGroup(Take::Ppm);
    takeGroup(Take::Pedal);
    takeGroup(Take::Modes);
    takeGroup(Take::Pages);
    takeGroup(Take::Windows);
    takeGroup(Take::PpmLate);
    if (objSPDLMT.cruiseFeature) takeGroup(Take::Cruise);
    if (objSPDLMT.limitFeature) {
        takeLimitSpeed();
        takeGroup(Take::LimitGroup);
    }
    // The ON/OFF2 window replaces cruise speeds 2 and 3 whatever the cruise feature.
    if (objCM.switchType == kOnOff2SwitchType) takeGroup(Take::OnOff2);
    if (objCAN.speedLimiterOn == 0) objSPDLMT.limitSpeed = kNoFixedLimit;
}

// ---- dimming by feature bits ------------------------------------------------------------

void fUTI_UpdateDimmed()
{
    fUTI_SelectSwitchPage(objCM.switchDigital ? kDigitalSwitchPage : kResistorSwitchPage);

    setDimmed(apData_pmain, kCruiseSpeeds, !objSPDLMT.cruiseFeature);

    if (objSPDLMT.limitFeature) {
        // MAIN_LIMIT_SPEED keeps the dimming its "NO LIMIT" state gave it.
        if (objCAN.speedLimiterOn) SetCtrlAttribute(apData_pmain, MAIN_NO_FIXED_LIMIT, ATTR_DIMMED, 0);
        setDimmed(apData_pmain, kLimitGroup, false);
    } else {
        setDimmed(apData_pmain, kLimitAll, true);
    }

    setDimmed(apData_pmain, kCanControls, objCAN.canPresent == 0);

    fUTI_UpdateTabDimmed();
}

void fUTI_UpdateTabDimmed()
{
    // Cruise speed 2 stays dimmed with its two neighbours when the product has no preset
    // cruise speeds: the store would not take it either.
    SetCtrlAttribute(apData_pmain, MAIN_CRUISE_SPEED2, ATTR_DIMMED, objSPDLMT.cruiseFeature ? 0 : 1);
    SetCtrlAttribute(apData_pmain, MAIN_CRUISE_SPEED3, ATTR_LABEL_TEXT, kCruise3Label);

    const int page = fUTI_SwitchPageHandle(kResistorSwitchPage);
    int type = 0;
    GetCtrlVal(page, RESSW_TYPE, type);

    if (type >= 0 && type < kOemPresetCount) {
        // An OEM ladder's resistances are fixed: show them and keep them from being edited.
        setDimmed(page, kResistorEntries, true);
        for (int k = 0; k < 4; ++k) fUTI_ShowNumber(page, kResistances[k], CMBData.preset[type].ohms[k]);
    } else if (type == kCustomSwitchType || type == kOnOff2SwitchType) {
        setDimmed(page, kResistorEntries, false);
        if (type == kOnOff2SwitchType) {
            SetCtrlAttribute(apData_pmain, MAIN_CRUISE_SPEED2, ATTR_DIMMED, 1);
            SetCtrlAttribute(apData_pmain, MAIN_CRUISE_SPEED3, ATTR_LABEL_TEXT, kOnOff2Label);
        }
    }
}

// ---- comparing images -------------------------------------------------------------------

namespace {

// The label of the ring item with that value, or the value itself when the ring has none.
std::string ringItemText(const Binding& b, int value)
{
    const int panel = pageHandle(b.page);
    int count = 0;
    if (GetNumListItems(panel, b.control, &count) >= 0) {
        for (int i = 0; i < count; ++i) {
            int itemValue = 0;
            std::string label;
            if (GetValueFromIndex(panel, b.control, i, &itemValue) == 0 && itemValue == value &&
                GetLabelFromIndex(panel, b.control, i, label) == 0)
                return label;
        }
    }
    return std::to_string(value);
}

// A field's value in the terms of the control that stores it.
std::string valueText(const Binding& b, unsigned value)
{
    switch (b.take) {
    case Kind::Hex: {
        char text[kShownTextSize];
        std::snprintf(text, sizeof text, "%x", value);
        return text;
    }
    case Kind::Speed: return std::to_string(speedKmh(value));
    case Kind::Limit: return value > kHighestShownLimit ? std::string(kNoLimitText) : std::to_string(speedKmh(value));
    case Kind::Int: return ringItemText(b, static_cast<int>(value));
    case Kind::RingA: return ringItemText(b, ringValue(kRingA, value));
    case Kind::RingB: return ringItemText(b, ringValue(kRingB, value));
    default: return std::to_string(value);
    }
}

std::string changeLabel(const Binding& b)
{
    for (const ChangeLabel& l : kChangeLabels)
        if (l.control == b.control) return std::string(l.label);
    std::string label;
    GetCtrlAttribute(pageHandle(b.page), b.control, ATTR_LABEL_TEXT, label);
    return label;
}

// Cruise speeds 2 and 3 are compared as speeds, or as the ON/OFF2 window with switch type 7.
bool compared(const Binding& b, bool onOff2)
{
    if (b.take == Kind::None) return false;
    if (b.field.word == &objCM.cruiseSpeed2 || b.field.word == &objCM.cruiseSpeed3)
        return (b.takeGroup == Take::OnOff2) == onOff2;
    return true;
}

// The image bits that some stored control carries: each field set to all ones in turn.
std::array<std::uint8_t, kImageAreaSize> carriedBits()
{
    const ConfigRecords kept = REC_Keep();
    REC_Restore({});
    for (const Binding& b : kBindings)
        if (b.take != Kind::None) writeField(b.field, ~0ull);
    std::array<std::uint8_t, kImageAreaSize> mask{};
    CFG_GetData(mask.data());
    REC_Restore(kept);
    return mask;
}

void decodeImage(const std::uint8_t* image, int size)
{
    std::array<std::uint8_t, kImageAreaSize> copy{};
    std::copy(image, image + size, copy.begin());
    if (size == kImageOldSize)
        CFG_SetOldData(copy.data());
    else
        CFG_SetData(copy.data());
}

std::string hexByte(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

}  // namespace

std::vector<FieldChange> fUTI_CompareImages(const std::uint8_t* before, const std::uint8_t* after, int size)
{
    std::vector<FieldChange> changes;
    if (!before || !after || (size != kImageNewSize && size != kImageOldSize)) return changes;

    const ConfigRecords kept = REC_Keep();
    std::array<unsigned, kRowCount> oldValues{}, newValues{};
    decodeImage(before, size);
    for (std::size_t i = 0; i < kRowCount; ++i) oldValues[i] = readField(kBindings[i].field);
    decodeImage(after, size);
    for (std::size_t i = 0; i < kRowCount; ++i) newValues[i] = readField(kBindings[i].field);
    const bool onOff2 = objCM.switchType == kOnOff2SwitchType;
    REC_Restore(kept);

    for (std::size_t i = 0; i < kRowCount; ++i) {
        const Binding& b = kBindings[i];
        if (!compared(b, onOff2) || oldValues[i] == newValues[i]) continue;
        FieldChange change{changeLabel(b), valueText(b, oldValues[i]), valueText(b, newValues[i])};
        // Two stored values a control shows alike (101 km/h is 22977 or 22978) are told apart.
        if (change.before == change.after) {
            change.before += " (" + std::to_string(oldValues[i]) + ")";
            change.after += " (" + std::to_string(newValues[i]) + ")";
        }
        changes.push_back(std::move(change));
    }

    static const std::array<std::uint8_t, kImageAreaSize> carried = carriedBits();
    for (int i = 0; i < size; ++i) {
        if (((before[i] ^ after[i]) & ~carried[static_cast<std::size_t>(i)] & 0xFF) == 0) continue;
        changes.push_back({"Byte " + std::to_string(i) + " (no control)", hexByte(before[i]), hexByte(after[i])});
    }
    return changes;
}

void fUTI_GetPanelImage(std::uint8_t* out)
{
    const ConfigRecords kept = REC_Keep();
    const RS232Record link = RS232Data;
    fUTI_SetTable2Obj();
    CFG_GetData(out);
    RS232Data = link;
    REC_Restore(kept);
}
