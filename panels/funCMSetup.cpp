#include "panels/funCMSetup.h"

#include <cctype>
#include <cstdlib>
#include <limits>
#include <string>

#include "model/records.h"
#include "panels/funTestZone.h"
#include "panels/funUtility.h"
#include "panels/panelHandles.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

// When an entry limit applies, given the switch type just taken from the panel.
enum class When : std::uint8_t { Always, Cruise, CruiseNotOnOff2, FixedLimit, Limit };

struct EntryLimit {
    ControlId control;
    bool onResistorPage;
    When when;
    long long lowest;
    long long highest;
    // The field's label in the log; none for the resistances, which carry no field of the
    // configuration: the control's own label names them.
    const FieldId* field;
};

constexpr long long kNoLowerBound = std::numeric_limits<long long>::min();

constexpr FieldId kCruise1 = FieldId::Cruise1, kCruise2 = FieldId::Cruise2, kCruise3 = FieldId::Cruise3;
constexpr FieldId kLimit = FieldId::Limit, kLimitB = FieldId::LimitB, kLimitC = FieldId::LimitC;
constexpr FieldId kLimitD = FieldId::LimitD;

// clang-format off
constexpr EntryLimit kEntryLimits[] = {
    {RESSW_OHM1,         true,  When::Always,          kNoLowerBound, 33000, nullptr},
    {RESSW_OHM2,         true,  When::Always,          kNoLowerBound, 33000, nullptr},
    {RESSW_OHM3,         true,  When::Always,          kNoLowerBound, 33000, nullptr},
    {RESSW_OHM4,         true,  When::Always,          kNoLowerBound, 33000, nullptr},
    {MAIN_CRUISE_SPEED1, false, When::Cruise,          40,            240,   &kCruise1},
    {MAIN_CRUISE_SPEED2, false, When::Cruise,          40,            240,   &kCruise2},
    {MAIN_CRUISE_SPEED3, false, When::CruiseNotOnOff2, 40,            240,   &kCruise3},
    {MAIN_LIMIT_SPEED,   false, When::FixedLimit,      35,            180,   &kLimit},
    {MAIN_LIMIT_SPEED_B, false, When::Limit,           40,            180,   &kLimitB},
    {MAIN_LIMIT_SPEED_C, false, When::Limit,           40,            180,   &kLimitC},
    {MAIN_LIMIT_SPEED_D, false, When::Limit,           40,            180,   &kLimitD},
};
// clang-format on

// Range of the speed limit brought back when "no fixed limit" is turned off, km/h.
constexpr int kRestoredLimitLowest = 80;
constexpr int kRestoredLimitHighest = 150;

bool switchOn(int control)
{
    int value = 0;
    GetCtrlVal(apData_pmain, control, value);
    return value != 0;
}

void showNoLimit()
{
    SetCtrlVal(apData_pmain, MAIN_LIMIT_SPEED, kNoLimitText);
    SetCtrlAttribute(apData_pmain, MAIN_LIMIT_SPEED, ATTR_DIMMED, 1);
}

bool applies(When when, int switchType, bool noFixedLimit)
{
    switch (when) {
    case When::Always: return true;
    case When::Cruise: return objSPDLMT.cruiseFeature;
    case When::CruiseNotOnOff2: return objSPDLMT.cruiseFeature && switchType != kOnOff2SwitchType;
    case When::FixedLimit: return objSPDLMT.limitFeature && !noFixedLimit;
    case When::Limit: return objSPDLMT.limitFeature;
    }
    return false;
}

std::string labelOf(const EntryLimit& limit, int panel)
{
    if (limit.field) return std::string(CFG_Field(*limit.field).label);
    std::string label;
    GetCtrlAttribute(panel, limit.control, ATTR_LABEL_TEXT, label);
    return label;
}

// A number is the whole text, blanks around it aside: a sign, digits, perhaps a fraction.
// "12abc" is read as 12 like any entry, but it is not what the operator meant to enter.
bool isNumber(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    std::strtod(begin, &end);
    if (end == begin) return false;
    for (const char* p = begin; p != end; ++p)
        if (*p == 'e' || *p == 'E' || std::isalpha(static_cast<unsigned char>(*p))) return false;
    while (*end == ' ') ++end;
    return *end == '\0';
}

// Corrects one entry to its range and writes it back; a value the operator did not enter as
// it now stands is said in the log and marked on the field until its next edit.
void correctEntry(const EntryLimit& limit, int panel)
{
    std::string text;
    GetCtrlVal(panel, limit.control, text);
    const long long read = fUTI_GetCtrlWhole(panel, limit.control);
    long long value = read;
    if (value < limit.lowest) value = limit.lowest;
    if (value > limit.highest) value = limit.highest;
    fUTI_ShowNumber(panel, limit.control, value);

    const std::string set = "; set to " + std::to_string(value);
    std::string why;
    if (!isNumber(text))
        why = "\"" + text + "\" is not a number" + set;
    else if (read > limit.highest)
        why = std::to_string(read) + " is above the highest value " + std::to_string(limit.highest) + set;
    else if (read < limit.lowest)
        why = std::to_string(read) + " is below the lowest value " + std::to_string(limit.lowest) + set;
    if (why.empty()) return;
    fUTI_ShowMessage(labelOf(limit, panel) + ": " + why);
    int marks = 0;
    GetCtrlAttribute(panel, limit.control, ATTR_MARKS, marks);
    SetCtrlAttribute(panel, limit.control, ATTR_MARKS, marks | VAL_MARK_CORRECTED);
}

}  // namespace

void fCMS_LimitVal()
{
    const int page = fUTI_SwitchPageHandle(kResistorSwitchPage);
    int type = 0;
    GetCtrlVal(page, RESSW_TYPE, type);
    objCM.switchType = static_cast<std::uint8_t>(type & 7);

    if (objCM.switchType == kOnOff2SwitchType) fTEZ_SetOnOff2Window();

    const bool noFixedLimit = switchOn(MAIN_NO_FIXED_LIMIT);
    for (const EntryLimit& limit : kEntryLimits) {
        if (limit.when == When::FixedLimit && objSPDLMT.limitFeature && noFixedLimit) {
            showNoLimit();
            continue;
        }
        if (!applies(limit.when, objCM.switchType, noFixedLimit)) continue;
        correctEntry(limit, limit.onResistorPage ? page : apData_pmain);
    }
}

void fCMS_NoFixedLimit()
{
    if (switchOn(MAIN_NO_FIXED_LIMIT)) {
        showNoLimit();
        return;
    }
    // The limit comes back from the record, so "no limit" (65000) returns as the highest.
    int kmh = static_cast<int>(objSPDLMT.limitSpeed / kSpeedUnitsPerKmh);
    if (kmh > kRestoredLimitHighest) kmh = kRestoredLimitHighest;
    if (kmh < kRestoredLimitLowest) kmh = kRestoredLimitLowest;
    fUTI_ShowNumber(apData_pmain, MAIN_LIMIT_SPEED, kmh);
    SetCtrlAttribute(apData_pmain, MAIN_LIMIT_SPEED, ATTR_DIMMED, 0);
}

void fCMS_SPLEN()
{
    if (switchOn(MAIN_SPEED_LIMITER)) {
        SetCtrlAttribute(apData_pmain, MAIN_NO_FIXED_LIMIT, ATTR_DIMMED, 0);
        fUTI_ShowMessage("Enable -> Speed limiter");
        return;
    }
    showNoLimit();
    SetCtrlVal(apData_pmain, MAIN_NO_FIXED_LIMIT, 1);
    SetCtrlAttribute(apData_pmain, MAIN_NO_FIXED_LIMIT, ATTR_DIMMED, 1);
    fUTI_ShowMessage("Disable -> Speed limiter");
}

int onCheckLimit(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) fCMS_LimitVal();
    return 0;
}
