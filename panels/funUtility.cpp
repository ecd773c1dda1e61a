#include "panels/funUtility.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "link/uRS232Link.h"
#include "model/mCMdatabase.h"
#include "model/mConfigure.h"
#include "model/messageLog.h"
#include "model/records.h"
#include "panels/funEdits.h"
#include "panels/funPedal.h"
#include "panels/funProduct.h"
#include "panels/panelHandles.h"
#include "protocol/mMessage.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

// ---- message log ------------------------------------------------------------------------

// ---- entry texts ------------------------------------------------------------------------

// Every entry field bound to the records holds at most 11 characters.
constexpr std::size_t kEntryTextSize = 12;
// Numbers are formatted into a buffer of this size.
constexpr std::size_t kShownTextSize = 24;

// A real number cut toward zero, then taken modulo 2^16 like every stored integer. A value
// that is not finite has no integer part and stores 0.
unsigned long long wrapReal(double value)
{
    if (!std::isfinite(value)) return 0;
    double wrapped = std::fmod(std::trunc(value), 65536.0);
    if (wrapped < 0) wrapped += 65536.0;
    return static_cast<unsigned long long>(wrapped);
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
    FieldId field;
    Kind show;
    Show showGroup;
    Kind take;
    Take takeGroup;
};

using F = FieldId;
using K = Kind;
using S = Show;
using T = Take;
constexpr Page M = Page::Main;
constexpr Page P0 = Page::Digital;
constexpr Page P1 = Page::Resistor;

// Rows in table order are also the order inside each group. MAIN_LIMIT_SPEED, the speed
// limiter's display, MAIN_COM_PORT and MAIN_CAN_LIST follow their own rules in code; the
// limit's row is in the table for what the rows share (the exact value kept, comparisons).
// clang-format off
constexpr Binding kBindings[] = {
    // control             page field             show      group        take      group
    {MAIN_CAN_CHOICE,      M, F::CanChoice,     K::Int,   S::Can,      K::Int,   T::Can},
    {MAIN_CAN1_ENABLE,     M, F::Can1Enable,    K::Flag,  S::Can,      K::Flag,  T::Can},
    {MAIN_CAN2_ENABLE,     M, F::Can2Enable,    K::Flag,  S::Can,      K::Flag,  T::Can},
    {MAIN_CAN3_ENABLE,     M, F::Can3Enable,    K::Flag,  S::Can,      K::Flag,  T::Can},
    {MAIN_CAN4_ENABLE,     M, F::Can4Enable,    K::Flag,  S::Can,      K::Flag,  T::Can},
    {MAIN_CAN_FLAG0,       M, F::CanBitOrder,   K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN1_ID,         M, F::Can1IdHigh,    K::None,  S::None,     K::Hex,   T::Can},
    {MAIN_CAN1_ID2,        M, F::Can1IdLow,     K::None,  S::None,     K::Hex,   T::Can},
    {MAIN_CAN1_MB,         M, F::Can1Msb,       K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN1_LB,         M, F::Can1Lsb,       K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN1_RES,        M, F::Can1Res,       K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN2_ID,         M, F::Can2IdHigh,    K::None,  S::None,     K::Hex,   T::Can},
    {MAIN_CAN2_ID2,        M, F::Can2IdLow,     K::None,  S::None,     K::Hex,   T::Can},
    {MAIN_CAN2_MB,         M, F::Can2Msb,       K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN2_LB,         M, F::Can2Lsb,       K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN2_RES,        M, F::Can2Res,       K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN3_ID,         M, F::Can3IdHigh,    K::None,  S::None,     K::Hex,   T::Can},
    {MAIN_CAN3_ID2,        M, F::Can3IdLow,     K::None,  S::None,     K::Hex,   T::Can},
    {MAIN_CAN3_MB,         M, F::Can3Msb,       K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN3_LB,         M, F::Can3Lsb,       K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN3_RES,        M, F::Can3Res,       K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN4_ID,         M, F::Can4IdHigh,    K::None,  S::None,     K::Hex,   T::Can},
    {MAIN_CAN4_ID2,        M, F::Can4IdLow,     K::None,  S::None,     K::Hex,   T::Can},
    {MAIN_CAN4_MB,         M, F::Can4Msb,       K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN4_LB,         M, F::Can4Lsb,       K::None,  S::None,     K::Dec,   T::Can},
    {MAIN_CAN4_RES,        M, F::Can4Res,       K::None,  S::None,     K::Dec,   T::Can},

    {MAIN_PPM_WORD,        M, F::PpmWord,       K::Dec,   S::Ppm,      K::Dec,   T::Ppm},
    {MAIN_PPM_BYTE2,       M, F::PpmByte2,      K::Dec,   S::Ppm,      K::Dec,   T::Ppm},
    {MAIN_PPM3_HI,         M, F::Ppm3High,      K::Int,   S::Ppm,      K::Int,   T::Ppm},
    {MAIN_PPM4_LO,         M, F::Ppm4Low,       K::Dec,   S::Ppm,      K::Dec,   T::Ppm},
    {MAIN_PPM_BYTE5,       M, F::PpmByte5,      K::Dec,   S::Ppm,      K::Dec,   T::Ppm},
    {MAIN_PPM_BYTE6,       M, F::PpmByte6,      K::Dec,   S::Ppm,      K::Dec,   T::Ppm},
    {MAIN_PPM_BYTE7,       M, F::PpmByte7,      K::Dec,   S::Ppm,      K::Dec,   T::Ppm},

    {MAIN_PEDAL_TYPE_TEXT, M, F::PedalType,     K::Dec,   S::Pedal,    K::Dec,   T::Pedal},
    {MAIN_PEDAL_TYPE,      M, F::PedalType,     K::Int,   S::Pedal,    K::None,  T::None},
    {MAIN_PEDAL_P10,       M, F::P10,           K::Dec,   S::Pedal,    K::Dec,   T::Pedal},
    {MAIN_PEDAL_P11,       M, F::P11,           K::Dec,   S::Pedal,    K::Dec,   T::Pedal},
    {MAIN_PEDAL_P20,       M, F::P20,           K::Dec,   S::Pedal,    K::Dec,   T::Pedal},
    {MAIN_PEDAL_P21,       M, F::P21,           K::Dec,   S::Pedal,    K::Dec,   T::Pedal},
    {MAIN_PEDAL_P30,       M, F::P30,           K::Dec,   S::Pedal,    K::Dec,   T::Pedal},
    {MAIN_PEDAL_P31,       M, F::P31,           K::Dec,   S::Pedal,    K::Dec,   T::Pedal},
    {MAIN_EXT_WORD4,       M, F::ExtWord4,      K::Dec,   S::Pedal,    K::Dec,   T::Pedal},

    {MAIN_CAN_MODE,        M, F::CanMode,       K::RingB, S::Can,      K::RingB, T::Modes},
    {MAIN_LAC_TYPE,        M, F::SwitchInput,   K::Flag,  S::Modes,    K::Flag,  T::Modes},
    {MAIN_CM_MODE,         M, F::CmMode,        K::RingA, S::Modes,    K::RingA, T::Modes},
    {MAIN_CM_FLAG7,        M, F::CmFlag7,       K::Flag,  S::Modes,    K::Flag,  T::Modes},
    {MAIN_SPEED_LIMITER,   M, F::SpeedLimiter,  K::None,  S::None,     K::Flag,  T::Modes},
    {MAIN_RPM_SAFETY,      M, F::RpmSafety,     K::Flag,  S::Rpm,      K::Flag,  T::Modes},
    {MAIN_CM_BYTE1_BIT3,   M, F::CmByte1Bit3,   K::Zero,  S::Modes,    K::Flag,  T::Modes},
    {MAIN_LIMIT_FLAG7,     M, F::LimitFlag7,    K::Flag,  S::Modes,    K::Flag,  T::Modes},

    {DIGSW_CM_FLAG1,       P0, F::DigitalOption1,K::Flag,  S::Pages,    K::Flag,  T::Pages},
    {DIGSW_FEATURE5,       P0, F::DigitalOption2,K::Flag,  S::Pages,    K::Flag,  T::Pages},
    {RESSW_TYPE,           P1, F::SwitchType,    K::Int,   S::Pages,    K::Int,   T::Pages},
    {RESSW_OHM1,           P1, F::Window1Upper,  K::Ohms,  S::Pages,    K::None,  T::None},
    {RESSW_OHM2,           P1, F::Window2Upper,  K::Ohms,  S::Pages,    K::None,  T::None},
    {RESSW_OHM3,           P1, F::Window3Upper,  K::Ohms,  S::Pages,    K::None,  T::None},
    {RESSW_OHM4,           P1, F::Window4Upper,  K::Ohms,  S::Pages,    K::None,  T::None},

    {MAIN_WINDOW1_UPPER,   M, F::Window1Upper,  K::Dec,   S::Windows,  K::Dec,   T::Windows},
    {MAIN_WINDOW1_LOWER,   M, F::Window1Lower,  K::Dec,   S::Windows,  K::Dec,   T::Windows},
    {MAIN_WINDOW2_UPPER,   M, F::Window2Upper,  K::Dec,   S::Windows,  K::Dec,   T::Windows},
    {MAIN_WINDOW2_LOWER,   M, F::Window2Lower,  K::Dec,   S::Windows,  K::Dec,   T::Windows},
    {MAIN_WINDOW3_UPPER,   M, F::Window3Upper,  K::Dec,   S::Windows,  K::Dec,   T::Windows},
    {MAIN_WINDOW3_LOWER,   M, F::Window3Lower,  K::Dec,   S::Windows,  K::Dec,   T::Windows},
    {MAIN_WINDOW4_UPPER,   M, F::Window4Upper,  K::Dec,   S::Windows,  K::Real,  T::Windows},
    {MAIN_WINDOW4_LOWER,   M, F::Window4Lower,  K::Dec,   S::Windows,  K::Dec,   T::Windows},

    {MAIN_PPM3_LO,         M, F::Ppm3Low,       K::Int,   S::PpmLate,  K::Int,   T::PpmLate},
    {MAIN_PPM4_MID,        M, F::Ppm4Mid,       K::Int,   S::PpmLate,  K::Int,   T::PpmLate},
    {MAIN_BRAKE_OVERRIDE,  M, F::BrakeOverride, K::Flag,  S::PpmLate,  K::Flag,  T::PpmLate},

    {MAIN_CRUISE_SPEED1,   M, F::Cruise1,       K::Speed, S::Cruise1,  K::Speed, T::Cruise},
    {MAIN_CRUISE_SPEED2,   M, F::Cruise2,       K::Speed, S::Cruise23, K::Speed, T::Cruise},
    {MAIN_CRUISE_SPEED3,   M, F::Cruise3,       K::Speed, S::Cruise23, K::Speed, T::Cruise},
    {MAIN_ONOFF2_UPPER,    M, F::OnOff2Upper,   K::Dec,   S::OnOff2,   K::Real,  T::OnOff2},
    {MAIN_ONOFF2_LOWER,    M, F::OnOff2Lower,   K::Dec,   S::OnOff2,   K::Real,  T::OnOff2},

    {MAIN_LIMIT_SPEED,     M, F::Limit,         K::Limit, S::None,     K::Limit, T::None},
    {MAIN_LIMIT_SPEED_B,   M, F::LimitB,        K::Speed, S::LimitGroup, K::Speed, T::LimitGroup},
    {MAIN_LIMIT_SPEED_C,   M, F::LimitC,        K::Speed, S::LimitGroup, K::Speed, T::LimitGroup},
    {MAIN_LIMIT_SPEED_D,   M, F::LimitD,        K::Speed, S::LimitGroup, K::Speed, T::LimitGroup},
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

unsigned valueOf(const ConfigRecords& c, const Binding& b) { return CFG_ReadField(c, CFG_Field(b.field).where); }
void store(ConfigRecords& c, const Binding& b, unsigned long long number)
{
    CFG_WriteField(c, CFG_Field(b.field).where, number);
}

void rememberShownValue(const ConfigRecords& c, std::size_t i)
{
    const Binding& b = kBindings[i];
    // MAIN_CM_BYTE1_BIT3 shows 0 whatever the record holds, and stores what it shows.
    const bool kept = gDisplayed[i] && b.take != Kind::None && b.show != Kind::Zero;
    gShown[i] = kept ? ShownValue{true, controlText(b), valueOf(c, b)} : ShownValue{};
}

// Called once the whole display has run: later steps may rewrite a control an earlier one filled.
void rememberShownValues(const ConfigRecords& c)
{
    for (std::size_t i = 0; i < kRowCount; ++i) rememberShownValue(c, i);
    GetCtrlVal(apData_pmain, MAIN_NO_FIXED_LIMIT, gShownNoFixedLimit);
}

// Stores the exact value shown last when the control still shows it; false otherwise.
bool keepShownValue(ConfigRecords& c, const Binding& b)
{
    const ShownValue& shown = gShown[rowIndex(b)];
    if (!shown.valid || controlText(b) != shown.text) return false;
    store(c, b, shown.exact);
    return true;
}

void showRow(const ConfigRecords& c, const Binding& b)
{
    gDisplayed[rowIndex(b)] = b.show != Kind::None;
    const int panel = pageHandle(b.page);
    const unsigned value = valueOf(c, b);
    switch (b.show) {
    case Kind::Flag:
    case Kind::Int: SetCtrlVal(panel, b.control, static_cast<int>(value)); break;
    case Kind::Dec: fUTI_ShowNumber(panel, b.control, value); break;
    case Kind::Speed: fUTI_ShowNumber(panel, b.control, CFG_SpeedKmh(value)); break;
    case Kind::Ohms: {
        // The window's lower bound is the byte after its upper one.
        const FieldRef upper = CFG_Field(b.field).where;
        const FieldRef lower{static_cast<std::uint16_t>(upper.at + 1), false, 0, 8};
        fUTI_ShowNumber(panel, b.control,
                        fUTI_WindowOhms(static_cast<int>(value), static_cast<int>(CFG_ReadField(c, lower))));
        break;
    }
    case Kind::RingA: SetCtrlVal(panel, b.control, CFG_RingChoice(FieldText::RingA, value)); break;
    case Kind::RingB: SetCtrlVal(panel, b.control, CFG_RingChoice(FieldText::RingB, value)); break;
    case Kind::Zero: SetCtrlVal(panel, b.control, 0); break;
    case Kind::None:
    case Kind::Hex:
    case Kind::Real:
    case Kind::Limit: break;
    }
}

void takeRow(ConfigRecords& c, const Binding& b)
{
    if (keepShownValue(c, b)) return;
    const int panel = pageHandle(b.page);
    switch (b.take) {
    case Kind::Flag:
    case Kind::Int: {
        int value = 0;
        GetCtrlVal(panel, b.control, value);
        store(c, b, static_cast<unsigned long long>(value));
        break;
    }
    case Kind::Dec: store(c, b, static_cast<unsigned long long>(fUTI_GetCtrlWhole(panel, b.control))); break;
    case Kind::Hex: {
        char text[kEntryTextSize] = "";
        GetCtrlVal(panel, b.control, text);
        store(c, b, static_cast<std::uint32_t>(fUTI_GetH2L(text)));
        break;
    }
    case Kind::Speed: store(c, b, wrapReal(fUTI_GetCtrlReal(panel, b.control) * kSpeedUnitsPerKmh)); break;
    case Kind::Real: store(c, b, wrapReal(fUTI_GetCtrlReal(panel, b.control))); break;
    case Kind::RingA:
    case Kind::RingB: {
        int value = 0;
        GetCtrlVal(panel, b.control, value);
        const int bits = CFG_RingBits(b.take == Kind::RingA ? FieldText::RingA : FieldText::RingB, value);
        if (bits >= 0) store(c, b, static_cast<unsigned>(bits));
        break;
    }
    case Kind::None:
    case Kind::Ohms:
    case Kind::Zero:
    case Kind::Limit: break;
    }
}

void showGroup(const ConfigRecords& c, Show group)
{
    for (const Binding& b : kBindings)
        if (b.showGroup == group) showRow(c, b);
}

void takeGroup(ConfigRecords& c, Take group)
{
    for (const Binding& b : kBindings)
        if (b.takeGroup == group) takeRow(c, b);
}

void showSpeedLimiter(const ConfigRecords& c)
{
    const bool on = c.can.speedLimiterOn != 0;
    SetCtrlVal(apData_pmain, MAIN_SPEED_LIMITER, on ? 1 : 0);
    SetCtrlAttribute(apData_pmain, MAIN_NO_FIXED_LIMIT, ATTR_DIMMED, on ? 0 : 1);
}

// With the limiter off the controller has no fixed limit: the panel shows "NO LIMIT", and
// the store writes it, whatever limit the record holds. Showing leaves the record alone, so
// that what was read is still what the controller holds.
void showLimitSpeed(const ConfigRecords& c)
{
    gDisplayed[rowIndex(rowOf(MAIN_LIMIT_SPEED))] = true;
    const bool noLimit = c.can.speedLimiterOn == 0 || c.spdlmt.limitSpeed > kHighestShownLimit;
    SetCtrlVal(apData_pmain, MAIN_NO_FIXED_LIMIT, noLimit ? 1 : 0);
    if (noLimit)
        SetCtrlVal(apData_pmain, MAIN_LIMIT_SPEED, kNoLimitText);
    else
        fUTI_ShowNumber(apData_pmain, MAIN_LIMIT_SPEED, CFG_SpeedKmh(c.spdlmt.limitSpeed));
    SetCtrlAttribute(apData_pmain, MAIN_LIMIT_SPEED, ATTR_DIMMED, noLimit ? 1 : 0);
}

void takeLimitSpeed(ConfigRecords& c)
{
    int noFixedLimit = 0;
    GetCtrlVal(apData_pmain, MAIN_NO_FIXED_LIMIT, noFixedLimit);
    // The switch and the text as the display left them: the exact limit shown then, also one
    // above 240 km/h that is not the no-limit value.
    if (noFixedLimit == gShownNoFixedLimit && keepShownValue(c, rowOf(MAIN_LIMIT_SPEED))) return;
    if (noFixedLimit != 0)
        c.spdlmt.limitSpeed = kNoFixedLimit;
    else
        c.spdlmt.limitSpeed =
            static_cast<std::uint16_t>(wrapReal(fUTI_GetCtrlReal(apData_pmain, MAIN_LIMIT_SPEED) * kSpeedUnitsPerKmh));
}

// ---- entry rules, marks and revert ------------------------------------------------------

// What the operator may type into a field, by how the field is stored (or shown, for the
// resistances, which are only shown here).
int entryChars(const Binding& b)
{
    switch (b.take != Kind::None ? b.take : b.show) {
    case Kind::Dec:
    case Kind::Ohms: return VAL_ENTRY_WHOLE;
    case Kind::Speed:
    case Kind::Limit: return VAL_ENTRY_DECIMAL;
    case Kind::Real: return VAL_ENTRY_REAL;
    case Kind::Hex: return VAL_ENTRY_HEX;
    default: return VAL_ENTRY_ANY;
    }
}

// The panel's handle the entry rules were given to: a panel loaded again gets them again.
int gEntryRulesPanel = 0;

void setEntryRules()
{
    if (gEntryRulesPanel == apData_pmain) return;
    for (const Binding& b : kBindings)
        if (const int chars = entryChars(b); chars != VAL_ENTRY_ANY)
            SetCtrlAttribute(pageHandle(b.page), b.control, ATTR_ENTRY_CHARS, chars);
    gEntryRulesPanel = apData_pmain;
}

bool markedAlone(const Binding& b)
{
    // Pedal type is stored from its text; the ring beside it only shows it.
    return b.take != Kind::None;
}

// The controller's configuration as the panel would show it, with the fields of the layout it
// lacks taken from compare (they count as equal); false when none has been read.
bool controllerAsShown(const ConfigRecords& compare, ConfigRecords& out)
{
    const KnownController& known = MSG_KnownController();
    if (!known.known) return false;
    out = CFG_AsShown(known.config);
    if (known.layout == ImageLayout::Old) out.ext = compare.ext;
    return true;
}

std::string operatorText(const ConfigField& f, unsigned number)
{
    std::string text = CFG_FieldText(f, number);
    if (!f.unit.empty() && text != kNoLimitText) text += " " + std::string(f.unit);
    return text;
}

void setMark(int panel, int control, bool differs, std::string_view note, ContextActionPtr revert)
{
    int marks = 0;
    if (GetCtrlAttribute(panel, control, ATTR_MARKS, marks) < 0) return;
    SetCtrlAttribute(panel, control, ATTR_MARKS, differs ? marks | VAL_MARK_DIFFERS : marks & ~VAL_MARK_DIFFERS);
    SetCtrlAttribute(panel, control, ATTR_MARK_NOTE, note);
    SetCtrlContextAction(panel, control, differs ? kRevertEntry : std::string_view(), revert);
}

// Shows one row's value of c as the display would, and keeps it as shown, so that a control
// left as it is stores that exact value.
void showOneRow(const ConfigRecords& c, const Binding& b)
{
    const int panel = pageHandle(b.page);
    const std::size_t i = rowIndex(b);
    gDisplayed[i] = true;
    if (b.control == MAIN_LIMIT_SPEED) {
        showLimitSpeed(c);
        GetCtrlVal(apData_pmain, MAIN_NO_FIXED_LIMIT, gShownNoFixedLimit);
    } else if (b.control == MAIN_SPEED_LIMITER) {
        showSpeedLimiter(c);
    } else if (b.show != Kind::None) {
        showRow(c, b);
    } else if (b.take == Kind::Hex) {
        SetCtrlVal(panel, b.control, CFG_FieldText(CFG_Field(b.field), valueOf(c, b)));
    } else if (b.take == Kind::Flag || b.take == Kind::Int) {
        SetCtrlVal(panel, b.control, static_cast<int>(valueOf(c, b)));
    } else {
        fUTI_ShowNumber(panel, b.control, valueOf(c, b));
    }
    rememberShownValue(c, i);
}

const Binding* rowAt(int panel, int control)
{
    for (const Binding& b : kBindings)
        if (b.control == control && pageHandle(b.page) == panel && markedAlone(b)) return &b;
    return nullptr;
}

void revertToController(int panel, int control)
{
    const Binding* b = rowAt(panel, control);
    Config value = fUTI_TakeConfig(CFG_Current());
    ConfigRecords controller;
    if (!b || !controllerAsShown(value, controller)) return;
    store(value, *b, valueOf(controller, *b));
    showOneRow(value, *b);
    int marks = 0;
    GetCtrlAttribute(panel, control, ATTR_MARKS, marks);
    SetCtrlAttribute(panel, control, ATTR_MARKS, marks & ~VAL_MARK_CORRECTED);
    fUTI_ShowMessage(std::string(CFG_Field(b->field).label) + ": reverted to the controller's value " +
                     operatorText(CFG_Field(b->field), valueOf(controller, *b)));
    CommitCtrl(panel, control);
}

}  // namespace

// ---- message log ------------------------------------------------------------------------

namespace {

// Wherever the panels are linked in, the core's log and conversation reach them.
[[maybe_unused]] const bool kCoreConnected = (fUTI_ConnectCore(), true);

}  // namespace

void fUTI_ShowMessage(std::string_view text) { LOG_Add(text); }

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

void fUTI_ShowConfig(const Config& value)
{
    Config& current = CFG_Current();
    if (&value != &current) current = value;

    // While a port is open the selector shows the port in use.
    if (RS232Data.isOpen == 0) SetCtrlVal(apData_pmain, MAIN_COM_PORT, static_cast<int>(RS232Data.port));
    fPRD_UpdateProductName();
    gDisplayed.fill(false);

    SetCtrlVal(apData_pmain, MAIN_CAN_LIST, 0);
    showGroup(current, Show::Can);
    showGroup(current, Show::Ppm);
    showGroup(current, Show::Pedal);
    showGroup(current, Show::Modes);
    showSpeedLimiter(current);
    showGroup(current, Show::Rpm);
    showGroup(current, Show::Pages);
    showGroup(current, Show::Windows);
    showGroup(current, Show::PpmLate);
    showGroup(current, Show::Cruise1);
    if (current.cm.switchType != kOnOff2SwitchType) {
        showGroup(current, Show::Cruise23);
    } else {
        // Cruise speeds 2 and 3 hold the ON/OFF2 window; the third field shows its resistance.
        fUTI_ShowNumber(apData_pmain, MAIN_CRUISE_SPEED3,
                        fUTI_WindowOhms(current.cm.cruiseSpeed2, current.cm.cruiseSpeed3));
        showGroup(current, Show::OnOff2);
    }
    showLimitSpeed(current);
    showGroup(current, Show::LimitGroup);

    fUTI_UpdateDimmed();
    fPDL_DrawPedale();
    rememberShownValues(current);

    setEntryRules();
    // What was corrected belonged to the values just replaced.
    for (const Binding& b : kBindings) {
        int marks = 0;
        if (GetCtrlAttribute(pageHandle(b.page), b.control, ATTR_MARKS, marks) == 0 && (marks & VAL_MARK_CORRECTED))
            SetCtrlAttribute(pageHandle(b.page), b.control, ATTR_MARKS, marks & ~VAL_MARK_CORRECTED);
    }
    fEDT_OnShown();
    fUTI_RefreshMarks();
}

void fUTI_RefreshMarks()
{
    const Config panel = fUTI_TakeConfig(CFG_Current());
    ConfigRecords controller;
    const bool known = controllerAsShown(panel, controller);
    const bool onOff2 = panel.cm.switchType == kOnOff2SwitchType;
    for (const Binding& b : kBindings) {
        if (!markedAlone(b)) continue;
        const ConfigField& f = CFG_Field(b.field);
        const unsigned now = valueOf(panel, b);
        const unsigned was = known ? valueOf(controller, b) : now;
        const bool differs = known && CFG_FieldCompared(f, onOff2) && now != was;
        std::string note;
        if (differs) {
            note = "On the controller: " + operatorText(f, was);
            // Two numbers the field shows alike (22749 and 22750 are both 100 km/h).
            if (CFG_FieldText(f, was) == CFG_FieldText(f, now)) note += " (stored " + std::to_string(was) + ")";
        }
        setMark(pageHandle(b.page), b.control, differs, note, revertToController);
    }
}

void fUTI_SetObj2Table() { fUTI_ShowConfig(CFG_Current()); }

// ---- controls -> record -----------------------------------------------------------------

Config fUTI_TakeConfig(const Config& base)
{
    Config c = base;
    if (c.can.canPresent != 0) takeGroup(c, Take::Can);
    takeGroup(c, Take::Ppm);
    takeGroup(c, Take::Pedal);
    takeGroup(c, Take::Modes);
    takeGroup(c, Take::Pages);
    takeGroup(c, Take::Windows);
    takeGroup(c, Take::PpmLate);
    if (c.spdlmt.cruiseFeature) takeGroup(c, Take::Cruise);
    if (c.spdlmt.limitFeature) {
        takeLimitSpeed(c);
        takeGroup(c, Take::LimitGroup);
    }
    // The ON/OFF2 window replaces cruise speeds 2 and 3 whatever the cruise feature.
    if (c.cm.switchType == kOnOff2SwitchType) takeGroup(c, Take::OnOff2);
    if (c.can.speedLimiterOn == 0) c.spdlmt.limitSpeed = kNoFixedLimit;
    return c;
}

void fUTI_SetTable2Obj()
{
    int port = 0;
    if (GetCtrlVal(apData_pmain, MAIN_COM_PORT, port) >= 0) RS232Data.port = port;
    Config& current = CFG_Current();
    current = fUTI_TakeConfig(current);
}

// ---- comparing images -------------------------------------------------------------------

std::vector<FieldChange> fUTI_CompareImages(const std::uint8_t* before, const std::uint8_t* after, int size)
{
    return CFG_CompareImages(before, after, size);
}

void fUTI_GetPanelImage(std::uint8_t* out) { CFG_Encode(fUTI_TakeConfig(CFG_Current()), ImageLayout::New, out); }
