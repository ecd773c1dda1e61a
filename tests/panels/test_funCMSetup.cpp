// Cruise and limit setup: entry limits, the limit switches, OEM presets, dimming by the
// feature bits, the switch page and the feature-switch log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/KestaService.h"
#include "panels/funCAN.h"
#include "panels/funCMSetup.h"
#include "panels/funUtility.h"
#include "tests/panels/panel_state.h"

namespace {

// Feature bits in objSPDLMT.features: bit 4 enables the limit controls and bit 6 the cruise
// controls.
constexpr std::uint8_t kLimit = 1 << 4;
constexpr std::uint8_t kCruise = 1 << 6;

class CruiseLimitTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        CMB_Init();
    }
    static void SetMain(int control, const char* text) { SetCtrlVal(apData_pmain, control, text); }
    static std::string Main(int control) { return CtrlText(apData_pmain, control); }
    // Delivers a commit to the control, as the operator's action does.
    static void Commit(int panel, int control) { CommitCtrl(panel, control); }
};

TEST_F(CruiseLimitTest, EntriesAreHeldToTheirRanges)
{
    struct Case {
        const char* name;
        std::uint8_t features;
        int switchType;
        int noFixedLimit;
        int control;
        bool onResistorPage;
        const char* entered;
        const char* written;
    };
    // Cruise speeds are held to whole numbers from 40 to 240, the limit to 35 to 180, limit B to
    // at least 40, and resistances to at most 33000. Text that is not a number becomes the lower
    // bound. A clear feature bit, or switch type 7 for cruise 3, leaves the entry as typed.
    const Case cases[] = {
        {"cruise speed below 40", kCruise, 6, 0, MAIN_CRUISE_SPEED1, false, "20", "40"},
        {"cruise speed above 240", kCruise, 6, 0, MAIN_CRUISE_SPEED2, false, "300", "240"},
        {"cruise speed fraction cut", kCruise, 6, 0, MAIN_CRUISE_SPEED3, false, "100.9", "100"},
        {"cruise speed not a number", kCruise, 6, 0, MAIN_CRUISE_SPEED1, false, "abc", "40"},
        {"cruise feature clear", kLimit, 6, 0, MAIN_CRUISE_SPEED1, false, "20", "20"},
        {"cruise 3 is a resistance with type 7", kCruise, 7, 0, MAIN_CRUISE_SPEED3, false, "33000", "33000"},
        {"limit accepts 35", kLimit, 6, 0, MAIN_LIMIT_SPEED, false, "35", "35"},
        {"limit below 35", kLimit, 6, 0, MAIN_LIMIT_SPEED, false, "20", "35"},
        {"limit above 180", kLimit, 6, 0, MAIN_LIMIT_SPEED, false, "200", "180"},
        {"no fixed limit", kLimit, 6, 1, MAIN_LIMIT_SPEED, false, "100", "NO LIMIT"},
        {"limit B raises 35", kLimit, 6, 0, MAIN_LIMIT_SPEED_B, false, "35", "40"},
        {"limit D with no fixed limit", kLimit, 6, 1, MAIN_LIMIT_SPEED_D, false, "181", "180"},
        {"limit feature clear", kCruise, 6, 0, MAIN_LIMIT_SPEED, false, "20", "20"},
        {"resistance above 33000", 0, 6, 0, RESSW_OHM1, true, "40000", "33000"},
        {"negative resistance kept", 0, 6, 0, RESSW_OHM2, true, "-5", "-5"},
        {"resistance not a number", 0, 6, 0, RESSW_OHM3, true, "abc", "0"},
        {"resistance fraction cut", 0, 6, 0, RESSW_OHM4, true, "12.7", "12"},
    };
    for (const Case& c : cases) {
        const int panel = c.onResistorPage ? ResistorPage() : apData_pmain;
        objSPDLMT.features = c.features;
        SetCtrlVal(ResistorPage(), RESSW_TYPE, c.switchType);
        SetCtrlVal(apData_pmain, MAIN_NO_FIXED_LIMIT, c.noFixedLimit);
        // The limit control is undimmed before each case, because the no-fixed-limit case dims it.
        SetCtrlAttribute(apData_pmain, MAIN_LIMIT_SPEED, ATTR_DIMMED, 0);
        SetCtrlVal(panel, c.control, c.entered);
        Commit(panel, c.control);
        EXPECT_EQ(CtrlText(panel, c.control), c.written) << c.name;
        // The commit also copies the page's switch type into objCM.switchType.
        EXPECT_EQ(objCM.switchType, c.switchType) << c.name;
        if (c.noFixedLimit && c.control == MAIN_LIMIT_SPEED) {
            EXPECT_EQ(Dimmed(panel, c.control), 1) << c.name;
        }
    }
}

TEST_F(CruiseLimitTest, SwitchTypeSevenTakesTheOnOff2WindowFromCruise3)
{
    struct Case {
        const char* entered;
        int upper, lower;
    };
    // 33000 ohm gives the window 255 to 243, and 0 or negative values give 6 to 0. The entry
    // itself stays as typed.
    for (const Case c : {Case{"33000", 255, 243}, Case{"0", 6, 0}, Case{"-680", 6, 0}}) {
        objSPDLMT.features = kCruise;
        SetCtrlVal(ResistorPage(), RESSW_TYPE, 7);
        SetMain(MAIN_CRUISE_SPEED3, c.entered);
        fCMS_LimitVal();
        EXPECT_EQ(objCMAdd.onOff2Upper, c.upper) << c.entered;
        EXPECT_EQ(objCMAdd.onOff2Lower, c.lower) << c.entered;
        EXPECT_EQ(Main(MAIN_ONOFF2_UPPER), std::to_string(c.upper)) << c.entered;
        EXPECT_EQ(Main(MAIN_ONOFF2_LOWER), std::to_string(c.lower)) << c.entered;
        EXPECT_EQ(Main(MAIN_CRUISE_SPEED3), c.entered);
    }
}

TEST_F(CruiseLimitTest, NoFixedLimitOffRestoresTheRecordsLimit)
{
    struct Case {
        std::uint16_t limitSpeed;
        const char* shown;
    };
    // 22750 shows 100, while 36400, 65000 and 0 show the values in the table, not a scaled record.
    for (const Case c : {Case{22750, "100"}, Case{65000, "150"}, Case{0, "80"}, Case{36400, "150"}}) {
        objSPDLMT.limitSpeed = c.limitSpeed;
        SetMain(MAIN_LIMIT_SPEED, "NO LIMIT");
        SetCtrlAttribute(apData_pmain, MAIN_LIMIT_SPEED, ATTR_DIMMED, 1);
        SetCtrlVal(apData_pmain, MAIN_NO_FIXED_LIMIT, 0);
        Commit(apData_pmain, MAIN_NO_FIXED_LIMIT);
        EXPECT_EQ(Main(MAIN_LIMIT_SPEED), c.shown) << c.limitSpeed;
        EXPECT_EQ(Dimmed(apData_pmain, MAIN_LIMIT_SPEED), 0) << c.limitSpeed;
    }
    SetCtrlVal(apData_pmain, MAIN_NO_FIXED_LIMIT, 1);
    Commit(apData_pmain, MAIN_NO_FIXED_LIMIT);
    EXPECT_EQ(Main(MAIN_LIMIT_SPEED), "NO LIMIT");
    EXPECT_EQ(Dimmed(apData_pmain, MAIN_LIMIT_SPEED), 1);
}

TEST_F(CruiseLimitTest, SpeedLimiterOffThenOn)
{
    SetMain(MAIN_LIMIT_SPEED, "100");
    SetCtrlVal(apData_pmain, MAIN_NO_FIXED_LIMIT, 0);
    SetCtrlVal(apData_pmain, MAIN_SPEED_LIMITER, 0);
    // Turning the limiter off forces NO LIMIT, turns on the no-fixed-limit switch and dims both.
    Commit(apData_pmain, MAIN_SPEED_LIMITER);
    EXPECT_EQ(Main(MAIN_LIMIT_SPEED), "NO LIMIT");
    EXPECT_EQ(Dimmed(apData_pmain, MAIN_LIMIT_SPEED), 1);
    EXPECT_EQ(Value(apData_pmain, MAIN_NO_FIXED_LIMIT), 1);
    EXPECT_EQ(Dimmed(apData_pmain, MAIN_NO_FIXED_LIMIT), 1);

    SetCtrlVal(apData_pmain, MAIN_SPEED_LIMITER, 1);
    // Turning the limiter back on undims the switch but leaves NO LIMIT and the switch's value in
    // place.
    Commit(apData_pmain, MAIN_SPEED_LIMITER);
    EXPECT_EQ(Main(MAIN_LIMIT_SPEED), "NO LIMIT");
    EXPECT_EQ(Value(apData_pmain, MAIN_NO_FIXED_LIMIT), 1);
    EXPECT_EQ(Dimmed(apData_pmain, MAIN_NO_FIXED_LIMIT), 0);
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Enable -> Speed limiter", "Disable -> Speed limiter"}));
}

TEST_F(CruiseLimitTest, SafetySwitchesOnlyLog)
{
    struct Case {
        int control;
        int on;
        const char* logged;
    };
    const Case cases[] = {
        {MAIN_BRAKE_OVERRIDE, 1, "Enable -> Brake override safety feature"},
        {MAIN_BRAKE_OVERRIDE, 0, "Disable -> Brake override safety feature"},
        {MAIN_RPM_SAFETY, 1, "Enable -> RPM safety feature"},
        {MAIN_RPM_SAFETY, 0, "Disable -> RPM safety feature"},
    };
    // The records are copied first, to show that the switches change neither byte.
    const PpmRecord ppm = objPPM;
    const CanRecord can = objCAN;
    for (const Case& c : cases) {
        ClearLog();
        SetCtrlVal(apData_pmain, c.control, c.on);
        Commit(apData_pmain, c.control);
        EXPECT_EQ(LogTexts(), std::vector<std::string>{c.logged});
    }
    EXPECT_EQ(objPPM.ppmByte4, ppm.ppmByte4);
    EXPECT_EQ(objCAN.rpmFlags, can.rpmFlags);
}

TEST_F(CruiseLimitTest, SwitchTypeFillsAndDimsTheResistorPage)
{
    const int page = ResistorPage();
    objSPDLMT.features = kCruise;
    struct Case {
        int type;
        std::vector<std::string> ohms;
        int dimmed;
        const char* cruise3Label;
        int cruise2Dimmed;
    };
    // Type 6 and 7 keep what the fields held: the last preset's values.
    const Case cases[] = {
        {0, {"2687", "821", "146", "26"}, 1, "Cruise 3 (km/hr)", 0},
        {3, {"0", "0", "0", "0"}, 1, "Cruise 3 (km/hr)", 0},
        {5, {"220", "910", "0", "3900"}, 1, "Cruise 3 (km/hr)", 0},
        {6, {"220", "910", "0", "3900"}, 0, "Cruise 3 (km/hr)", 0},
        {7, {"220", "910", "0", "3900"}, 0, "ON/OFF2 (\u03A9)", 1},
        {0, {"2687", "821", "146", "26"}, 1, "Cruise 3 (km/hr)", 0},
    };
    for (const Case& c : cases) {
        SetCtrlVal(page, RESSW_TYPE, c.type);
        Commit(page, RESSW_TYPE);
        std::vector<std::string> shown;
        for (int control : {RESSW_OHM1, RESSW_OHM2, RESSW_OHM3, RESSW_OHM4}) shown.push_back(CtrlText(page, control));
        EXPECT_EQ(shown, c.ohms) << c.type;
        for (int control : {RESSW_OHM1, RESSW_OHM4, RESSW_AUX1, RESSW_AUX4})
            EXPECT_EQ(Dimmed(page, control), c.dimmed) << c.type;
        std::string label;
        GetCtrlAttribute(apData_pmain, MAIN_CRUISE_SPEED3, ATTR_LABEL_TEXT, label);
        EXPECT_EQ(label, c.cruise3Label) << c.type;
        EXPECT_EQ(Dimmed(apData_pmain, MAIN_CRUISE_SPEED2), c.cruise2Dimmed) << c.type;
        EXPECT_EQ(objCM.switchType, c.type);
    }
    // The windows follow the preset: 2687 ohm reads 203.5.
    EXPECT_EQ(objCM.switchWindow[0], 209);
    EXPECT_EQ(objCM.switchWindow[1], 197);
    EXPECT_EQ(Main(MAIN_WINDOW1_UPPER), "209");
}

TEST_F(CruiseLimitTest, FeatureBitsDimTheControls)
{
    struct Case {
        const char* name;
        std::uint8_t switchDigital, features, limiterOn, canPresent;
        int activePage;
        int cruiseDimmed, limitGroupDimmed, noFixedLimitDimmed, canDimmed;
    };
    const Case cases[] = {
        {"everything", 1, kCruise | kLimit, 1, 1, 0, 0, 0, 0, 0},
        {"nothing", 0, 0, 1, 0, 1, 1, 1, 1, 1},
        // With the limiter off the no-fixed-limit switch keeps the dimming it had.
        {"limit with limiter off", 0, kLimit, 0, 1, 1, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        objCM.switchDigital = c.switchDigital;
        objCM.switchType = 6;
        objSPDLMT.features = c.features;
        objCAN.speedLimiterOn = c.limiterOn;
        objCAN.canPresent = c.canPresent;
        SetCtrlVal(ResistorPage(), RESSW_TYPE, 6);
        // Dimmed beforehand, so the limiter-off case shows that the switch keeps its dimming.
        SetCtrlAttribute(apData_pmain, MAIN_NO_FIXED_LIMIT, ATTR_DIMMED, 1);
        fUTI_UpdateDimmed();

        int active = -1, page0Dimmed = -1, page1Dimmed = -1;
        GetActiveTabPage(apData_pmain, MAIN_SWITCH_TAB, &active);
        // The inactive tab page is dimmed: switchDigital 1 selects page 0 and 0 selects page 1.
        GetTabPageAttribute(apData_pmain, MAIN_SWITCH_TAB, 0, ATTR_DIMMED, page0Dimmed);
        GetTabPageAttribute(apData_pmain, MAIN_SWITCH_TAB, 1, ATTR_DIMMED, page1Dimmed);
        EXPECT_EQ(active, c.activePage) << c.name;
        EXPECT_EQ(page0Dimmed, c.activePage == 0 ? 0 : 1) << c.name;
        EXPECT_EQ(page1Dimmed, c.activePage == 1 ? 0 : 1) << c.name;
        for (int control : {MAIN_CRUISE_SPEED1, MAIN_CRUISE_SPEED2, MAIN_CRUISE_SPEED3})
            EXPECT_EQ(Dimmed(apData_pmain, control), c.cruiseDimmed) << c.name;
        EXPECT_EQ(Dimmed(apData_pmain, MAIN_LIMIT_SPEED_B), c.limitGroupDimmed) << c.name;
        EXPECT_EQ(Dimmed(apData_pmain, MAIN_LIMIT_SPEED_D), c.limitGroupDimmed) << c.name;
        EXPECT_EQ(Dimmed(apData_pmain, MAIN_NO_FIXED_LIMIT), c.noFixedLimitDimmed) << c.name;
        EXPECT_EQ(Dimmed(apData_pmain, MAIN_CAN_LIST), c.canDimmed) << c.name;
        EXPECT_EQ(Dimmed(apData_pmain, MAIN_CAN4_ENABLE), c.canDimmed) << c.name;
    }
}

TEST_F(CruiseLimitTest, SwitchInputPicksTheTabPageOnly)
{
    const std::uint8_t cmByte0 = objCM.cmByte0;
    struct Case {
        int value;
        int activePage;
    };
    for (const Case c : {Case{1, 0}, Case{0, 1}}) {
        SetCtrlVal(apData_pmain, MAIN_LAC_TYPE, c.value);
        Commit(apData_pmain, MAIN_LAC_TYPE);
        int active = -1, otherDimmed = -1;
        GetActiveTabPage(apData_pmain, MAIN_SWITCH_TAB, &active);
        GetTabPageAttribute(apData_pmain, MAIN_SWITCH_TAB, 1 - c.activePage, ATTR_DIMMED, otherDimmed);
        EXPECT_EQ(active, c.activePage) << c.value;
        EXPECT_EQ(otherDimmed, 1) << c.value;
    }
    // The switch input changes only the tab page, not cmByte0.
    EXPECT_EQ(objCM.cmByte0, cmByte0);
}

}  // namespace
