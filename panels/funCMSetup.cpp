#include "panels/funCMSetup.h"

#include <limits>

#include "panels/panelHandles.h"
#include "model/records.h"
#include "panels/funTestZone.h"
#include "panels/funUtility.h"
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
};

constexpr long long kNoLowerBound = std::numeric_limits<long long>::min();

constexpr EntryLimit kEntryLimits[] = {
    {RESSW_OHM1, true, When::Always, kNoLowerBound, 33000},      {RESSW_OHM2, true, When::Always, kNoLowerBound, 33000},
    {RESSW_OHM3, true, When::Always, kNoLowerBound, 33000},      {RESSW_OHM4, true, When::Always, kNoLowerBound, 33000},
    {MAIN_CRUISE_SPEED1, false, When::Cruise, 40, 240},          {MAIN_CRUISE_SPEED2, false, When::Cruise, 40, 240},
    {MAIN_CRUISE_SPEED3, false, When::CruiseNotOnOff2, 40, 240}, {MAIN_LIMIT_SPEED, false, When::FixedLimit, 35, 180},
    {MAIN_LIMIT_SPEED_B, false, When::Limit, 40, 180},           {MAIN_LIMIT_SPEED_C, false, When::Limit, 40, 180},
    {MAIN_LIMIT_SPEED_D, false, When::Limit, 40, 180},
};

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
        const int panel = limit.onResistorPage ? page : apData_pmain;
        long long value = fUTI_GetCtrlWhole(panel, limit.control);
        if (value < limit.lowest) value = limit.lowest;
        if (value > limit.highest) value = limit.highest;
        fUTI_ShowNumber(panel, limit.control, value);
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
