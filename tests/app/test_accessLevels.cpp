// Operator access levels: the two codes entered through the port selector and the three
// cruise-speed fields, and what each level shows.
#include <gtest/gtest.h>

#include <array>

#include "app/KestaService.h"
#include "tests/panels/panel_state.h"

namespace {

// Main-panel controls that, in the steps below, are visible exactly when the level is not 0.
constexpr std::array kCalibration = {MAIN_PEDAL_P10, MAIN_PEDAL_P11, MAIN_PEDAL_P20, MAIN_PEDAL_P21,
                                     MAIN_PEDAL_P30, MAIN_PEDAL_P31, MAIN_EXT_WORD4};
// Diagnostic controls that stay visible once a code has shown them, even after the level falls
// back to 0; only ResetToStart hides them again.
constexpr std::array kRaw = {DIAG_PEDAL1_RAW, DIAG_PEDAL2_RAW, DIAG_SWORD14};
// Diagnostic controls visible only while the level is 2; reaching level 3 hides them.
constexpr std::array kExpert = {DIAG_PEDAL1_RAW_X, DIAG_PEDAL2_RAW_X};

class AccessLevelTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Starting from level 0 with everything hidden makes each step table begin from a known
        // state, whatever an earlier test left in the globals.
        ResetToStart();
    }
    // The level and the visibility flags are global, so they are put back here as well to keep
    // them from leaking into later tests.
    void TearDown() override { ResetToStart(); }

    // Level 0 with the panels as the resource starts them.
    static void ResetToStart()
    {
        gUserType = 0;
        SetVisible(apData_pmain, kCalibration, 0);
        SetVisible(apData_pdiag, kRaw, 0);
        SetVisible(apData_pdiag, kExpert, 0);
        SetPanelAttribute(apData_pmain, ATTR_PANEL_EXPERT, 0);
    }

    template <std::size_t N>
    static void SetVisible(int panel, const std::array<ControlId, N>& controls, int visible)
    {
        for (ControlId c : controls) SetCtrlAttribute(panel, c, ATTR_VISIBLE, visible);
    }
    // 1 when all are visible, 0 when all are hidden, -1 when they disagree.
    template <std::size_t N>
    static int Visible(int panel, const std::array<ControlId, N>& controls)
    {
        // -1 marks "nothing read yet", so an empty array also gives -1. For example, {1, 1, 0}
        // sets first to 1 and returns -1 at the third control.
        int first = -1;
        for (ControlId c : controls) {
            int v = -1;
            GetCtrlAttribute(panel, c, ATTR_VISIBLE, v);
            if (first == -1) first = v;
            if (v != first) return -1;
        }
        return first;
    }

private:
};

// One run through the transitions, each step starting where the last one ended.
TEST_F(AccessLevelTest, CodesToggleTheirLevelsAndAWrongCodeResets)
{
    // Each step holds the inputs for one oncomNinit call and the level and visibility expected
    // right after it.
    struct Step {
        const char* name;
        int selector;
        const char* fields[3];
        int portOpen;
        int event;
        int level;
        int calibration, raw, expert, expertView;
    };
    // The levels behave as two toggled bits, with code 1 flipping bit 1 and code 2 flipping bit 2:
    // 0→2→3→1→0→1. A selector without its matching fields drops the level to 0. An open port or an
    // event other than a commit leaves the level as it was. " 55" and "55.9" still count as 55.
    const Step steps[] = {
        {"selector of no code", 7, {"55", "55", "55"}, 0, EVENT_COMMIT, 0, 0, 0, 0, 0},
        {"code 2 from level 0", 12, {"235", "235", "235"}, 0, EVENT_COMMIT, 2, 1, 1, 1, 1},
        {"code 1 from level 2", 4, {"55", " 55", "55.9"}, 0, EVENT_COMMIT, 3, 1, 1, 0, 1},
        {"any code with the port open", 12, {"235", "235", "235"}, 1, EVENT_COMMIT, 3, 1, 1, 0, 1},
        {"not a commit", 12, {"235", "235", "235"}, 0, EVENT_VAL_CHANGED, 3, 1, 1, 0, 1},
        {"code 2 again", 12, {"235", "235", "235"}, 0, EVENT_COMMIT, 1, 1, 1, 0, 1},
        {"code 1 twice: back to 0", 4, {"55", "55", "55"}, 0, EVENT_COMMIT, 0, 0, 1, 0, 1},
        {"code 1", 4, {"55", "55", "55"}, 0, EVENT_COMMIT, 1, 1, 1, 0, 1},
        {"selector of code 1, other fields", 4, {"100", "100", "100"}, 0, EVENT_COMMIT, 0, 0, 1, 0, 1},
        {"code 2", 12, {"235", "235", "235"}, 0, EVENT_COMMIT, 2, 1, 1, 1, 1},
        {"selector of code 2, one field off", 12, {"235", "235", "234"}, 0, EVENT_COMMIT, 0, 0, 1, 0, 1},
        {"code 1's fields with code 2's selector", 12, {"55", "55", "55"}, 0, EVENT_COMMIT, 0, 0, 1, 0, 1},
    };
    const int fields[3] = {MAIN_CRUISE_SPEED1, MAIN_CRUISE_SPEED2, MAIN_CRUISE_SPEED3};
    for (const Step& s : steps) {
        // The handler reads the port state from this global, so it is set again on every step.
        RS232Data.isOpen = static_cast<std::uint8_t>(s.portOpen);
        SetCtrlVal(apData_pmain, MAIN_COM_PORT, s.selector);
        for (int i = 0; i < 3; ++i) SetCtrlVal(apData_pmain, fields[i], s.fields[i]);
        oncomNinit(apData_pmain, MAIN_COM_PORT, s.event, nullptr, 0, 0);

        // Starting at -1 makes the check fail if the attribute is never written.
        int expertView = -1;
        GetPanelAttribute(apData_pmain, ATTR_PANEL_EXPERT, expertView);
        EXPECT_EQ(gUserType, s.level) << s.name;
        EXPECT_EQ(Visible(apData_pmain, kCalibration), s.calibration) << s.name;
        EXPECT_EQ(Visible(apData_pdiag, kRaw), s.raw) << s.name;
        EXPECT_EQ(Visible(apData_pdiag, kExpert), s.expert) << s.name;
        EXPECT_EQ(expertView, s.expertView) << s.name;
    }
}

}  // namespace
