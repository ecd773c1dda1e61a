// Control numbers of the panel resource "KestaService.uir".
//
// One list names every control the code touches, with the panel (or tab page) it
// lives on and its kind. The resource loader maps the names it reads to these
// numbers and refuses a resource that lacks any of them, so code and resource
// can never drift apart silently. Controls that only the resource knows (plain
// command buttons) get numbers from kFirstResourceOnlyControl up.
#pragma once

#include <span>
#include <string_view>

// Resource panel numbers.
inline constexpr int PANEL_ABOUT = 1;
inline constexpr int PANEL_DIAG = 2;
inline constexpr int PANEL_MAIN = 3;

// A new kind is a section and a row in toolkit/kinds.cpp, and its name in toolkit/resource.cpp.
enum class CtrlKind {
    Text,
    Numeric,
    Switch,
    Ring,
    Indicator,
    List,
    TextBox,
    Tab,
    Canvas,
    Button,
    Timer,
    Chart,
    Banner
};

// Where a control lives: a resource panel or one of the two pages of MAIN_SWITCH_TAB.
enum class CtrlHome { Main, DigitalPage, ResistorPage, Diag, About };

// X(name, home, kind)
#define KESTA_CONTROL_LIST(X)                  \
    /* main panel: pedal and extension */      \
    X(MAIN_PEDAL_TYPE, Main, Ring)             \
    X(MAIN_PEDAL_TYPE_TEXT, Main, Text)        \
    X(MAIN_PEDAL_P10, Main, Text)              \
    X(MAIN_PEDAL_P11, Main, Text)              \
    X(MAIN_PEDAL_P20, Main, Text)              \
    X(MAIN_PEDAL_P21, Main, Text)              \
    X(MAIN_PEDAL_P30, Main, Text)              \
    X(MAIN_PEDAL_P31, Main, Text)              \
    X(MAIN_EXT_WORD4, Main, Text)              \
    /* main panel: signal parameters */        \
    X(MAIN_PPM_WORD, Main, Text)               \
    X(MAIN_PPM_BYTE2, Main, Text)              \
    X(MAIN_PPM_BYTE5, Main, Text)              \
    X(MAIN_PPM_BYTE6, Main, Text)              \
    X(MAIN_PPM_BYTE7, Main, Text)              \
    X(MAIN_PPM4_LO, Main, Text)                \
    X(MAIN_PPM3_HI, Main, Ring)                \
    X(MAIN_PPM3_LO, Main, Ring)                \
    X(MAIN_PPM4_MID, Main, Ring)               \
    X(MAIN_BRAKE_OVERRIDE, Main, Switch)       \
    X(MAIN_LAC_TYPE, Main, Ring)               \
    X(MAIN_CM_MODE, Main, Ring)                \
    X(MAIN_CM_FLAG7, Main, Switch)             \
    X(MAIN_CM_BYTE1_BIT3, Main, Switch)        \
    X(MAIN_LIMIT_FLAG7, Main, Switch)          \
    X(MAIN_MANUAL_GEAR, Main, Switch)          \
    /* main panel: cruise and limit */         \
    X(MAIN_CRUISE_SPEED1, Main, Text)          \
    X(MAIN_CRUISE_SPEED2, Main, Text)          \
    X(MAIN_CRUISE_SPEED3, Main, Text)          \
    X(MAIN_LIMIT_SPEED, Main, Text)            \
    X(MAIN_LIMIT_SPEED_B, Main, Text)          \
    X(MAIN_LIMIT_SPEED_C, Main, Text)          \
    X(MAIN_LIMIT_SPEED_D, Main, Text)          \
    X(MAIN_NO_FIXED_LIMIT, Main, Switch)       \
    X(MAIN_SPEED_LIMITER, Main, Switch)        \
    X(MAIN_RPM_SAFETY, Main, Switch)           \
    /* main panel: switch windows */           \
    X(MAIN_WINDOW1_UPPER, Main, Text)          \
    X(MAIN_WINDOW1_LOWER, Main, Text)          \
    X(MAIN_WINDOW2_UPPER, Main, Text)          \
    X(MAIN_WINDOW2_LOWER, Main, Text)          \
    X(MAIN_WINDOW3_UPPER, Main, Text)          \
    X(MAIN_WINDOW3_LOWER, Main, Text)          \
    X(MAIN_WINDOW4_UPPER, Main, Text)          \
    X(MAIN_WINDOW4_LOWER, Main, Text)          \
    X(MAIN_ONOFF2_UPPER, Main, Text)           \
    X(MAIN_ONOFF2_LOWER, Main, Text)           \
    X(MAIN_SWITCH_TAB, Main, Tab)              \
    /* main panel: CAN signals */              \
    X(MAIN_CAN_LIST, Main, List)               \
    X(MAIN_CAN_MSG_NAME, Main, Text)           \
    X(MAIN_CAN_MSG_INDEX, Main, Text)          \
    X(MAIN_CAN_FLAG0, Main, Text)              \
    X(MAIN_CAN_CHOICE, Main, Ring)             \
    X(MAIN_CAN_MODE, Main, Ring)               \
    X(MAIN_CAN1_ENABLE, Main, Switch)          \
    X(MAIN_CAN2_ENABLE, Main, Switch)          \
    X(MAIN_CAN3_ENABLE, Main, Switch)          \
    X(MAIN_CAN4_ENABLE, Main, Switch)          \
    X(MAIN_CAN1_ID, Main, Text)                \
    X(MAIN_CAN2_ID, Main, Text)                \
    X(MAIN_CAN3_ID, Main, Text)                \
    X(MAIN_CAN4_ID, Main, Text)                \
    X(MAIN_CAN1_ID2, Main, Text)               \
    X(MAIN_CAN2_ID2, Main, Text)               \
    X(MAIN_CAN3_ID2, Main, Text)               \
    X(MAIN_CAN4_ID2, Main, Text)               \
    X(MAIN_CAN1_MB, Main, Text)                \
    X(MAIN_CAN2_MB, Main, Text)                \
    X(MAIN_CAN3_MB, Main, Text)                \
    X(MAIN_CAN4_MB, Main, Text)                \
    X(MAIN_CAN1_LB, Main, Text)                \
    X(MAIN_CAN2_LB, Main, Text)                \
    X(MAIN_CAN3_LB, Main, Text)                \
    X(MAIN_CAN4_LB, Main, Text)                \
    X(MAIN_CAN1_RES, Main, Text)               \
    X(MAIN_CAN2_RES, Main, Text)               \
    X(MAIN_CAN3_RES, Main, Text)               \
    X(MAIN_CAN4_RES, Main, Text)               \
    /* main panel: connection, product, log */ \
    X(MAIN_COM_PORT, Main, Numeric)            \
    X(MAIN_PORT_DEVICE, Main, Ring)            \
    X(MAIN_CONNECT_BUTTON, Main, Button)       \
    X(MAIN_COM_LED, Main, Indicator)           \
    X(MAIN_ONLINE_1, Main, Button)             \
    X(MAIN_ONLINE_2, Main, Button)             \
    X(MAIN_ONLINE_3, Main, Button)             \
    X(MAIN_ONLINE_4, Main, Button)             \
    X(MAIN_SW_VERSION, Main, Text)             \
    X(MAIN_PRODUCT_NAME, Main, Text)           \
    X(MAIN_PRODUCT_FEATURES, Main, Text)       \
    X(MAIN_PEDAL_CANVAS, Main, Canvas)         \
    X(MAIN_MESSAGE_LOG, Main, TextBox)         \
    X(MAIN_UNDO, Main, Button)                 \
    X(MAIN_REDO, Main, Button)                 \
    X(MAIN_STATUS_CONNECTION, Main, Banner)    \
    X(MAIN_STATUS_BANNER, Main, Banner)        \
    X(MAIN_TIMER, Main, Timer)                 \
    /* tab page 0: digital switches */         \
    X(DIGSW_CM_FLAG1, DigitalPage, Switch)     \
    X(DIGSW_FEATURE5, DigitalPage, Switch)     \
    /* tab page 1: resistor switches */        \
    X(RESSW_TYPE, ResistorPage, Ring)          \
    X(RESSW_OHM1, ResistorPage, Text)          \
    X(RESSW_OHM2, ResistorPage, Text)          \
    X(RESSW_OHM3, ResistorPage, Text)          \
    X(RESSW_OHM4, ResistorPage, Text)          \
    X(RESSW_AUX1, ResistorPage, Text)          \
    X(RESSW_AUX2, ResistorPage, Text)          \
    X(RESSW_AUX3, ResistorPage, Text)          \
    X(RESSW_AUX4, ResistorPage, Text)          \
    /* Diagnostics panel */                    \
    X(DIAG_SPEED, Diag, Text)                  \
    X(DIAG_PEDAL, Diag, Text)                  \
    X(DIAG_PEDAL1_RAW, Diag, Text)             \
    X(DIAG_PEDAL2_RAW, Diag, Text)             \
    X(DIAG_PEDAL1_RAW_X, Diag, Text)           \
    X(DIAG_PEDAL2_RAW_X, Diag, Text)           \
    X(DIAG_WORD8, Diag, Text)                  \
    X(DIAG_SWORD14, Diag, Text)                \
    X(DIAG_FAULT_TEXT, Diag, Text)             \
    X(DIAG_LED_16_0, Diag, Indicator)          \
    X(DIAG_LED_16_1, Diag, Indicator)          \
    X(DIAG_LED_16_2, Diag, Indicator)          \
    X(DIAG_LED_16_3, Diag, Indicator)          \
    X(DIAG_LED_16_4, Diag, Indicator)          \
    X(DIAG_LED_16_5, Diag, Indicator)          \
    X(DIAG_LED_16_6, Diag, Indicator)          \
    X(DIAG_LED_16_7, Diag, Indicator)          \
    X(DIAG_LED_17_0, Diag, Indicator)          \
    X(DIAG_LED_17_1, Diag, Indicator)          \
    X(DIAG_LED_17_2, Diag, Indicator)          \
    X(DIAG_LED_17_3, Diag, Indicator)          \
    X(DIAG_LED_17_3B, Diag, Indicator)         \
    X(DIAG_DATA_LED, Diag, Indicator)          \
    X(DIAG_SPEED_FACTOR, Diag, Text)           \
    X(DIAG_SPEED_FACTOR_TUNED, Diag, Text)     \
    X(DIAG_TUNE_CTRL_1, Diag, Button)          \
    X(DIAG_TUNE_CTRL_2, Diag, Button)          \
    X(DIAG_TUNE_CTRL_3, Diag, Button)          \
    X(DIAG_CHART, Diag, Chart)                 \
    X(DIAG_CHART_SPAN, Diag, Numeric)          \
    X(DIAG_CHART_PAUSE, Diag, Switch)          \
    X(DIAG_SHOW_SPEED, Diag, Switch)           \
    X(DIAG_SHOW_PEDAL, Diag, Switch)           \
    X(DIAG_SHOW_SENSOR1, Diag, Switch)         \
    X(DIAG_SHOW_SENSOR2, Diag, Switch)         \
    X(DIAG_SHOW_INPUTS, Diag, Switch)          \
    X(DIAG_RECORD, Diag, Button)               \
    X(DIAG_RECORD_STATUS, Diag, Text)          \
    X(DIAG_OPEN_RECORDING, Diag, Button)       \
    X(DIAG_SAVE_CHART_IMAGE, Diag, Button)     \
    /* About panel */                          \
    X(ABOUT_TEXT, About, TextBox)

enum ControlId : int {
    CTRL_NONE = 0,
#define KESTA_CONTROL_ENUM(name, home, kind) name,
    KESTA_CONTROL_LIST(KESTA_CONTROL_ENUM)
#undef KESTA_CONTROL_ENUM
        kControlCount
};

// Numbers for controls that only the resource names start here.
inline constexpr int kFirstResourceOnlyControl = 1000;

struct ControlInfo {
    std::string_view name;
    int id;
    CtrlHome home;
    CtrlKind kind;
};

// Every control the code names, in the order of ControlId.
std::span<const ControlInfo> KnownControls();

// The known control of that name, or nullptr.
const ControlInfo* FindKnownControl(std::string_view name);
