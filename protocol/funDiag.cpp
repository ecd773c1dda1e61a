/*
 * Runs the Diagnostics panel from its callbacks. onDiag shows the panel, resets it through
 * fDAG_Init and then sets fDAGData_bDebug. onDebug asks for the test-data stream and sets
 * streamStarted. onCloseDiag hides the panel, stops the stream and clears both flags.
 * fDAG_LinkLost and fDAG_LinkBack grey and restore the readings, and LinkBack asks for the stream
 * again only while both flags are 1. onTune writes the tuned speed factor to the main-panel
 * control that SpeedFactorControl picks.
 */
#include "protocol/funDiag.h"

#include <array>
#include <string>

#include "app/KestaService.h"
#include "protocol/mMessage.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

// Cleared by fDAG_Init and onCloseDiag, and set by onDiag after its fDAG_Init.
int fDAGData_bDebug;

namespace {

// 1 from the operator's start of the test-data stream until the panel is closed.
int streamStarted;

// Set to "N/A" by fDAG_Init, and greyed and restored along with the lamps.
constexpr std::array kResetTexts = {DIAG_SPEED,      DIAG_WORD8,   DIAG_PEDAL,     DIAG_PEDAL1_RAW,
                                    DIAG_PEDAL2_RAW, DIAG_SWORD14, DIAG_FAULT_TEXT};

// DIAG_LED_17_3B is left out: it mirrors the third-sensor input and keeps its state.
constexpr std::array kResetLamps = {DIAG_LED_17_0, DIAG_LED_16_7, DIAG_LED_17_3, DIAG_LED_16_6,
                                    DIAG_LED_16_5, DIAG_LED_16_4, DIAG_LED_16_1, DIAG_LED_16_2,
                                    DIAG_LED_16_3, DIAG_LED_17_1, DIAG_LED_17_2, DIAG_LED_16_0};

// Made usable by onDebug and greyed again by onCloseDiag.
constexpr std::array kTuneControls = {DIAG_TUNE_CTRL_1, DIAG_TUNE_CTRL_3, DIAG_TUNE_CTRL_2};

// The speed factor lives with CAN signal 1 when the speed comes from CAN, otherwise with the
// pulse parameter.
int SpeedFactorControl()
{
    int canSpeed = 0;
    // fDAG_Init and onTune both use this choice, so the tuned value goes back to the control it
    // was read from.
    GetCtrlVal(apData_pmain, MAIN_CAN1_ENABLE, canSpeed);
    return canSpeed ? MAIN_CAN1_RES : MAIN_PPM_WORD;
}

void DimTuneControls(int dimmed)
{
    for (int control : kTuneControls) SetCtrlAttribute(apData_pdiag, control, ATTR_DIMMED, dimmed);
}

void DimReadings(int dimmed)
{
    for (int control : kResetTexts) SetCtrlAttribute(apData_pdiag, control, ATTR_DIMMED, dimmed);
    for (int control : kResetLamps) SetCtrlAttribute(apData_pdiag, control, ATTR_DIMMED, dimmed);
    SetCtrlAttribute(apData_pdiag, DIAG_LED_17_3B, ATTR_DIMMED, dimmed);
}

}  // namespace

void fDAG_Init()
{
    for (int control : kResetTexts) SetCtrlVal(apData_pdiag, control, "N/A");
    for (int control : kResetLamps) SetCtrlVal(apData_pdiag, control, 0);
    SetCtrlVal(apData_pdiag, DIAG_DATA_LED, 0);
    DimReadings(0);
    // The stream counts as not started until onDebug, so a returning link does not request it.
    streamStarted = 0;

    std::string factor;
    GetCtrlVal(apData_pmain, SpeedFactorControl(), factor);
    SetCtrlVal(apData_pdiag, DIAG_SPEED_FACTOR, factor);
    // Both fields start equal, so writing back an untouched tuned value changes nothing.
    SetCtrlVal(apData_pdiag, DIAG_SPEED_FACTOR_TUNED, factor);
    fDAGData_bDebug = 0;
}

void fDAG_LinkLost()
{
    SetCtrlVal(apData_pdiag, DIAG_DATA_LED, 0);
    DimReadings(1);
}

void fDAG_LinkBack()
{
    DimReadings(0);
    if (streamStarted == 1 && fDAGData_bDebug == 1) MSG_Send_DebugCommand(1);
}

int onDiag(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    DisplayPanel(apData_pdiag);
    fDAG_Init();
    fDAGData_bDebug = 1;
    int pedalType = 0;
    GetCtrlVal(apData_pmain, MAIN_PEDAL_TYPE, pedalType);
    // The extra lamp is shown only for pedal type 1.
    SetCtrlAttribute(apData_pdiag, DIAG_LED_17_3B, ATTR_VISIBLE, pedalType == 1 ? 1 : 0);
    return 0;
}

int onDebug(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    MSG_Send_DebugCommand(1);
    streamStarted = 1;
    DimTuneControls(0);
    return 0;
}

int onCloseDiag(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    HidePanel(apData_pdiag);
    MSG_Send_DebugCommand(0);
    fDAGData_bDebug = 0;
    streamStarted = 0;
    SetCtrlVal(apData_pdiag, DIAG_DATA_LED, 0);
    DimTuneControls(1);
    return 0;
}

int onTune(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    std::string tuned;
    GetCtrlVal(apData_pdiag, DIAG_SPEED_FACTOR_TUNED, tuned);
    SetCtrlVal(apData_pmain, SpeedFactorControl(), tuned);
    return 0;
}
