// Switch resistance windows: the window rule and its use on the resistor switch page.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "panels/funTestZone.h"
#include "tests/panels/panel_state.h"

namespace {

// A resistance and the upper and lower reading bounds expected for it.
struct WindowCase {
    const char* name;
    double ohms;
    int upper, lower;
};

TEST(WindowRule, ResistanceGivesTheWindowOfReadings)
{
    // The cases fit a window that reaches 6 above and 6 below the reading, with both bounds cut to
    // whole numbers: 680 ohm reads 127.5, which gives 133 and 121. The lower bound never drops
    // below 0 and the upper bound is pinned at 255. Negative and not-a-number inputs are taken as
    // 0, so they give 6 and 0.
    const WindowCase cases[] = {
        {"short circuit reads 0", 0, 6, 0},
        {"680 ohm reads 127.5", 680, 133, 121},
        {"10 ohm keeps its reading as lower bound", 10, 9, 3},
        {"near the top the upper bound is pinned", 33000, 255, 243},
        {"very large resistance clamps the reading", 1e9, 255, 248},
        {"largest finite value", DBL_MAX, 255, 248},
        {"negative resistance taken as 0", -5, 6, 0},
        {"-680 would divide by zero", -680, 6, 0},
        {"not a number taken as 0", std::nan(""), 6, 0},
    };
    for (const WindowCase& c : cases) {
        const SwitchWindow w = fTEZ_Window(c.ohms);
        EXPECT_EQ(w.upper, c.upper) << c.name;
        EXPECT_EQ(w.lower, c.lower) << c.name;
    }
}

class SwitchWindowsTest : public PanelTest {
protected:
    static void SetMain(int control, const char* text) { SetCtrlVal(apData_pmain, control, text); }
    static std::string Main(int control) { return CtrlText(apData_pmain, control); }
};

TEST_F(SwitchWindowsTest, ResistancesBecomeStoredAndShownWindows)
{
    const int page = ResistorPage();
    const char* entered[] = {"0", "680", "abc", "-5"};
    const int ohms[] = {RESSW_OHM1, RESSW_OHM2, RESSW_OHM3, RESSW_OHM4};
    // "abc" cannot be parsed and "-5" is negative. Both are taken as 0 ohm, so windows 3 and 4 get
    // the short-circuit bounds 6 and 0.
    for (int k = 0; k < 4; ++k) SetCtrlVal(page, ohms[k], entered[k]);
    // The ON/OFF2 resistance is read from this main-panel field. 33000 ohm gives 255 and 243 by
    // the window rule.
    SetMain(MAIN_CRUISE_SPEED3, "33000");
    // Upper and lower bounds of the four windows in order: 0 ohm, 680 ohm, then the two entries
    // that were taken as 0.
    const std::uint8_t expected[8] = {6, 0, 133, 121, 6, 0, 6, 0};

    // Only switch type 7 adds the ON/OFF2 window; other types leave it alone.
    struct Case {
        int type;
        const char* upperShown;
        int upper, lower;
    };
    for (const Case c : {Case{6, "keep", 1, 2}, Case{7, "255", 255, 243}}) {
        SetCtrlVal(page, RESSW_TYPE, c.type);
        SetMain(MAIN_ONOFF2_UPPER, "keep");
        // objCMAdd is preset to 1 and 2 so that a switch type which leaves the window alone can be
        // told apart from one that writes it.
        objCMAdd = {1, 2};
        fTEZ_SetCount2Obj();

        EXPECT_EQ(std::vector(objCM.switchWindow, objCM.switchWindow + 8), std::vector(expected, expected + 8));
        EXPECT_EQ(Main(MAIN_WINDOW2_UPPER), "133");
        EXPECT_EQ(Main(MAIN_WINDOW2_LOWER), "121");
        EXPECT_EQ(Main(MAIN_WINDOW4_UPPER), "6");
        EXPECT_EQ(CtrlText(page, RESSW_OHM4), "-5");  // the entry stays as typed
        EXPECT_EQ(Main(MAIN_ONOFF2_UPPER), c.upperShown) << c.type;
        EXPECT_EQ(objCMAdd.onOff2Upper, c.upper) << c.type;
        EXPECT_EQ(objCMAdd.onOff2Lower, c.lower) << c.type;
    }
}

TEST_F(SwitchWindowsTest, CanTableIsRefreshedAfterwards)
{
    // After the windows are stored, the CAN table is redrawn from the record, so the stale text
    // gives way to idHigh 0x12 as four hex digits.
    objCAN.canSignal[0].idHigh = 0x12;
    SetCtrlIndex(apData_pmain, MAIN_CAN_LIST, 0);
    SetMain(MAIN_CAN1_ID, "stale");
    fTEZ_SetCount2Obj();
    EXPECT_EQ(Main(MAIN_CAN1_ID), "0012");
}

}  // namespace
