// Dimming that follows the configuration's feature bits and the connected product: which
// controls a product without preset cruise speeds, a speed limiter or CAN signals keeps from
// being edited, and the switch page of the switch type.
#include <span>
#include <string_view>

#include "model/config.h"
#include "model/mCMdatabase.h"
#include "panels/funUtility.h"
#include "panels/panelHandles.h"
#include "protocol/mMessage.h"
#include "protocol/session.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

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

// What the panel lets the operator set: the configuration's feature bits, narrowed by the
// connected product when its letter names it (a value the product cannot use would reach
// it unseen otherwise). A product named by feature bits alone narrows nothing.
struct Features {
    bool cruise;
    bool limit;
    bool can;
};

Features allowedFeatures()
{
    Features f{objSPDLMT.cruiseFeature != 0, objSPDLMT.limitFeature != 0, objCAN.canPresent != 0};
    if (!SES_Connected()) return f;
    const ProductInfo product = CFG_Product(CFG_Current(), MSGData);
    if (!product.byLetter) return f;
    return {f.cruise && product.cruise, f.limit && product.limit, f.can && product.can};
}

constexpr std::string_view kCruise3Label = "Cruise 3 (km/hr)";
constexpr std::string_view kOnOff2Label = "ON/OFF2 (\u03A9)";

}  // namespace

// ---- dimming by feature bits ------------------------------------------------------------

void fUTI_UpdateDimmed()
{
    fUTI_SelectSwitchPage(objCM.switchDigital ? kDigitalSwitchPage : kResistorSwitchPage);
    fUTI_UpdateFeatureDimmed();
}

void fUTI_UpdateFeatureDimmed()
{
    const Features allowed = allowedFeatures();
    setDimmed(apData_pmain, kCruiseSpeeds, !allowed.cruise);

    if (allowed.limit) {
        // MAIN_LIMIT_SPEED keeps the dimming its "NO LIMIT" state gave it.
        if (objCAN.speedLimiterOn) SetCtrlAttribute(apData_pmain, MAIN_NO_FIXED_LIMIT, ATTR_DIMMED, 0);
        setDimmed(apData_pmain, kLimitGroup, false);
    } else {
        setDimmed(apData_pmain, kLimitAll, true);
    }

    setDimmed(apData_pmain, kCanControls, !allowed.can);

    fUTI_UpdateTabDimmed();
}

void fUTI_UpdateTabDimmed()
{
    // Cruise speed 2 stays dimmed with its two neighbours when the product has no preset
    // cruise speeds: the store would not take it either.
    SetCtrlAttribute(apData_pmain, MAIN_CRUISE_SPEED2, ATTR_DIMMED, allowedFeatures().cruise ? 0 : 1);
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
