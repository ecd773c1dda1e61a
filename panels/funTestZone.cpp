#include "panels/funTestZone.h"

#include <cmath>

#include "panels/panelHandles.h"
#include "model/records.h"
#include "panels/funCAN.h"
#include "panels/funUtility.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

// From this reading up a window's upper bound is the full scale.
constexpr double kPinnedCentre = 249.0;
// Half the width of a window.
constexpr double kHalfWidth = 6.0;

// Resistance field and window fields of each switch position.
struct Position {
    ControlId ohms, upper, lower;
};
constexpr Position kPositions[4] = {
    {RESSW_OHM1, MAIN_WINDOW1_UPPER, MAIN_WINDOW1_LOWER},
    {RESSW_OHM2, MAIN_WINDOW2_UPPER, MAIN_WINDOW2_LOWER},
    {RESSW_OHM3, MAIN_WINDOW3_UPPER, MAIN_WINDOW3_LOWER},
    {RESSW_OHM4, MAIN_WINDOW4_UPPER, MAIN_WINDOW4_LOWER},
};

}  // namespace

SwitchWindow fTEZ_Window(double ohms)
{
    // A resistance cannot be negative; such an entry is read as a short circuit, which also
    // keeps the divisor away from zero.
    if (!(ohms > 0)) ohms = 0;
    double reading = ohms * kLadderFullScale / (ohms + kLadderPullUpOhms);
    if (!(reading < kLadderLargestReading)) reading = kLadderLargestReading;
    const double upper = reading >= kPinnedCentre ? kLadderFullScale : reading + kHalfWidth;
    const double lower = reading >= kHalfWidth ? reading - kHalfWidth : reading;
    return {static_cast<std::uint8_t>(upper), static_cast<std::uint8_t>(lower)};
}

void fTEZ_SetOnOff2Window()
{
    const SwitchWindow w = fTEZ_Window(fUTI_GetCtrlReal(apData_pmain, MAIN_CRUISE_SPEED3));
    objCMAdd.onOff2Upper = w.upper;
    objCMAdd.onOff2Lower = w.lower;
    fUTI_ShowNumber(apData_pmain, MAIN_ONOFF2_UPPER, w.upper);
    fUTI_ShowNumber(apData_pmain, MAIN_ONOFF2_LOWER, w.lower);
}

void fTEZ_SetCount2Obj()
{
    const int page = fUTI_SwitchPageHandle(kResistorSwitchPage);
    int type = 0;
    GetCtrlVal(page, RESSW_TYPE, type);

    for (int k = 0; k < 4; ++k) {
        const SwitchWindow w = fTEZ_Window(fUTI_GetCtrlReal(page, kPositions[k].ohms));
        objCM.switchWindow[2 * k] = w.upper;
        objCM.switchWindow[2 * k + 1] = w.lower;
    }
    for (int k = 0; k < 4; ++k) {
        fUTI_ShowNumber(apData_pmain, kPositions[k].upper, objCM.switchWindow[2 * k]);
        fUTI_ShowNumber(apData_pmain, kPositions[k].lower, objCM.switchWindow[2 * k + 1]);
    }

    if (type == kOnOff2SwitchType) fTEZ_SetOnOff2Window();

    fCan_UpdateCANTable();
}
