// The real panel resource against the control list and the callback table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/KestaService.h"
#include "tests/support/kesta_panels.h"
#include "toolkit/controls.h"
#include "toolkit/registry.h"
#include "toolkit/userint.h"
#include "panels/funDiagReadings.h"

namespace {

// Each test starts the program's panels first. The handles read below, such as apData_pmain,
// apData_pdiag and PageHandle, are only used after that call.
class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override { StartKestaPanels(); }
};

// Maps a control's home to the handle that holds it. The digital and resistor homes are tab pages
// 0 and 1, reached through PageHandle rather than a panel handle. A value outside the listed homes
// falls through to 0.
int ExpectedPanel(CtrlHome home)
{
    switch (home) {
    case CtrlHome::Main: return apData_pmain;
    case CtrlHome::DigitalPage: return PageHandle(0);
    case CtrlHome::ResistorPage: return PageHandle(1);
    case CtrlHome::Diag: return apData_pdiag;
    case CtrlHome::About: return apData_pabout;
    }
    return 0;
}

// Walks the whole known-control list. Each entry must be found under its id on the surface its
// home names, with the same kind and name as the resource gave it.
TEST_F(ResourceTest, EveryNamedControlIsOnItsPanelWithItsKind)
{
    for (const ControlInfo& info : KnownControls()) {
        SCOPED_TRACE(std::string(info.name));
        const UiControl* c = FindUiControl(ExpectedPanel(info.home), info.id);
        // An assertion rather than an expectation, so a missing control ends the test before the
        // dereferences below.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->kind, info.kind);
        EXPECT_EQ(c->name, info.name);
    }
}

// Gathers the callback names that any control of any listed surface carries, then requires every
// registered callback to be among them. The set keeps each name once, so onCheckLimit, which is
// carried by seven controls, counts once.
TEST_F(ResourceTest, EveryCallbackIsBoundToAControlOfItsPanel)
{
    std::set<std::string> bound;
    for (const auto& [handle, panel] : UiPanels())
        for (const auto& [id, c] : panel.controls)
            if (!c.callbackName.empty()) bound.insert(c.callbackName);
    for (const CallbackBinding& b : KestaCallbacks()) EXPECT_TRUE(bound.contains(std::string(b.name))) << b.name;
}

// Each control with its home and the callback name it must carry. The name as recorded and the
// resolved function pointer are both checked, so a name carried but bound to no function still
// fails.
TEST_F(ResourceTest, NamedControlsCarryTheirCallbacks)
{
    const struct {
        int control;
        CtrlHome home;
        const char* callback;
    } rows[] = {
        {MAIN_TIMER, CtrlHome::Main, "onTimer"},
        {MAIN_CONNECT_BUTTON, CtrlHome::Main, "onOpenCom"},
        {MAIN_COM_PORT, CtrlHome::Main, "oncomNinit"},
        {MAIN_ONLINE_1, CtrlHome::Main, "onReadProgram"},
        {MAIN_ONLINE_2, CtrlHome::Main, "onWriteProgram"},
        {MAIN_ONLINE_3, CtrlHome::Main, "onCheckProgram"},
        {MAIN_ONLINE_4, CtrlHome::Main, "onDiag"},
        {MAIN_PEDAL_TYPE, CtrlHome::Main, "onFocusType"},
        {MAIN_CAN_LIST, CtrlHome::Main, "onCANListChange"},
        {MAIN_CRUISE_SPEED1, CtrlHome::Main, "onCheckLimit"},
        {MAIN_CRUISE_SPEED2, CtrlHome::Main, "onCheckLimit"},
        {MAIN_CRUISE_SPEED3, CtrlHome::Main, "onCheckLimit"},
        {MAIN_LIMIT_SPEED, CtrlHome::Main, "onCheckLimit"},
        {MAIN_LIMIT_SPEED_B, CtrlHome::Main, "onCheckLimit"},
        {MAIN_LIMIT_SPEED_C, CtrlHome::Main, "onCheckLimit"},
        {MAIN_LIMIT_SPEED_D, CtrlHome::Main, "onCheckLimit"},
        {MAIN_NO_FIXED_LIMIT, CtrlHome::Main, "onNoFixedLimit"},
        {MAIN_SPEED_LIMITER, CtrlHome::Main, "onSPLEN"},
        {MAIN_BRAKE_OVERRIDE, CtrlHome::Main, "onSAVIOR"},
        {MAIN_RPM_SAFETY, CtrlHome::Main, "onRpmSafety"},
        {MAIN_MANUAL_GEAR, CtrlHome::Main, "onManualGearEN"},
        {MAIN_LAC_TYPE, CtrlHome::Main, "onLACType"},
        {RESSW_TYPE, CtrlHome::ResistorPage, "onOEMListChange"},
        {RESSW_OHM1, CtrlHome::ResistorPage, "onChangeOem"},
        {RESSW_OHM2, CtrlHome::ResistorPage, "onChangeOem"},
        {RESSW_OHM3, CtrlHome::ResistorPage, "onChangeOem"},
        {RESSW_OHM4, CtrlHome::ResistorPage, "onChangeOem"},
        {DIAG_TUNE_CTRL_1, CtrlHome::Diag, "onPlus"},
        {DIAG_TUNE_CTRL_2, CtrlHome::Diag, "onMinus"},
        {DIAG_TUNE_CTRL_3, CtrlHome::Diag, "onTune"},
    };
    for (const auto& row : rows) {
        const UiControl* c = FindUiControl(ExpectedPanel(row.home), row.control);
        // The callback name is streamed because it identifies the row when the control itself
        // cannot be found.
        ASSERT_NE(c, nullptr) << row.callback;
        EXPECT_EQ(c->callbackName, row.callback) << c->name;
        EXPECT_NE(c->callback, nullptr) << c->name;
    }
}

// The starting attributes. The access-level readings are hidden, the online and tune buttons are
// dimmed, the connect button is not, and a cruise entry takes 11 characters.
TEST_F(ResourceTest, StartsAtAccessLevelZero)
{
    const struct {
        int panel;
        int control;
        int attribute;
        int expected;
    } rows[] = {
        {apData_pmain, MAIN_PEDAL_P10, ATTR_VISIBLE, 0},
        {apData_pmain, MAIN_PEDAL_P11, ATTR_VISIBLE, 0},
        {apData_pmain, MAIN_PEDAL_P20, ATTR_VISIBLE, 0},
        {apData_pmain, MAIN_PEDAL_P21, ATTR_VISIBLE, 0},
        {apData_pmain, MAIN_PEDAL_P30, ATTR_VISIBLE, 0},
        {apData_pmain, MAIN_PEDAL_P31, ATTR_VISIBLE, 0},
        {apData_pmain, MAIN_EXT_WORD4, ATTR_VISIBLE, 0},
        {apData_pdiag, DIAG_PEDAL1_RAW, ATTR_VISIBLE, 0},
        {apData_pdiag, DIAG_PEDAL2_RAW, ATTR_VISIBLE, 0},
        {apData_pdiag, DIAG_SWORD14, ATTR_VISIBLE, 0},
        {apData_pdiag, DIAG_PEDAL1_RAW_X, ATTR_VISIBLE, 0},
        {apData_pdiag, DIAG_PEDAL2_RAW_X, ATTR_VISIBLE, 0},
        {apData_pmain, MAIN_ONLINE_1, ATTR_DIMMED, 1},
        {apData_pmain, MAIN_ONLINE_2, ATTR_DIMMED, 1},
        {apData_pmain, MAIN_ONLINE_3, ATTR_DIMMED, 1},
        {apData_pmain, MAIN_ONLINE_4, ATTR_DIMMED, 1},
        {apData_pdiag, DIAG_TUNE_CTRL_1, ATTR_DIMMED, 1},
        {apData_pdiag, DIAG_TUNE_CTRL_2, ATTR_DIMMED, 1},
        {apData_pdiag, DIAG_TUNE_CTRL_3, ATTR_DIMMED, 1},
        {apData_pmain, MAIN_CRUISE_SPEED1, ATTR_VISIBLE, 1},
        {apData_pmain, MAIN_CONNECT_BUTTON, ATTR_DIMMED, 0},
        {apData_pmain, MAIN_CRUISE_SPEED1, ATTR_MAX_ENTRY_LENGTH, 11},
    };
    for (const auto& row : rows) {
        // Starts at -1, so a call that returns 0 without writing cannot pass for an expected 0 or
        // 1.
        int value = -1;
        ASSERT_EQ(GetCtrlAttribute(row.panel, row.control, row.attribute, value), 0);
        EXPECT_EQ(value, row.expected) << FindUiControl(row.panel, row.control)->name;
    }
}

TEST_F(ResourceTest, StartingContentsOfListsAndLabels)
{
    // The CAN list must hold at least one item before index 0 is read; its first entry is labelled
    // "unknown" with value 0.
    int count = 0;
    ASSERT_EQ(GetNumListItems(apData_pmain, MAIN_CAN_LIST, &count), 0);
    ASSERT_GE(count, 1);
    std::string label;
    int value = -1;
    GetLabelFromIndex(apData_pmain, MAIN_CAN_LIST, 0, label);
    GetValueFromIndex(apData_pmain, MAIN_CAN_LIST, 0, &value);
    EXPECT_EQ(label, "unknown");
    EXPECT_EQ(value, 0);

    GetCtrlAttribute(apData_pmain, MAIN_CRUISE_SPEED3, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "Cruise 3 (km/hr)");

    // The values each ring lists, in index order, so order matters and not only the set. For
    // example, MAIN_LAC_TYPE lists 1 before 0, and MAIN_CAN_MODE runs 1 to 4 rather than 0 to 3.
    const struct {
        int panel;
        int control;
        std::vector<int> values;
    } rings[] = {
        {apData_pmain, MAIN_PEDAL_TYPE, {0, 1, 2, 3, 4, 5, 6, 7}},
        {apData_pmain, MAIN_PPM3_HI, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {apData_pmain, MAIN_PPM3_LO, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {apData_pmain, MAIN_PPM4_MID, {0, 1, 2, 3, 4, 5, 6, 7}},
        {apData_pmain, MAIN_LAC_TYPE, {1, 0}},
        {apData_pmain, MAIN_CM_MODE, {0, 1, 2, 3}},
        {apData_pmain, MAIN_CAN_CHOICE, {0, 1, 2, 3}},
        {apData_pmain, MAIN_CAN_MODE, {1, 2, 3, 4}},
        {PageHandle(1), RESSW_TYPE, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto& ring : rings) {
        SCOPED_TRACE(FindUiControl(ring.panel, ring.control)->name);
        std::vector<int> values;
        int n = 0;
        GetNumListItems(ring.panel, ring.control, &n);
        // emplace_back gives a fresh zero int that GetValueFromIndex fills in place. If
        // GetNumListItems fails, n stays 0 and the empty vector fails the comparison.
        for (int i = 0; i < n; ++i) GetValueFromIndex(ring.panel, ring.control, i, &values.emplace_back());
        EXPECT_EQ(values, ring.values);
    }
}

}  // namespace
