/*
 * Turns the latest test record into the Diagnostics panel's displays. Each entry point fetches the
 * record afresh through MSG_LatestTestRecord. Speed and pedal come from MSG_ReadingOf, fed with
 * the panel's two speed factors and the main panel's four pedal calibration points. MSG_Check then
 * writes the raw words, the fault text and the input lamps, and does nothing unless
 * fDAGData_bDebug is 1. Plus and Minus change only the tuned factor text.
 */
#include "panels/funDiagReadings.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "panels/panelHandles.h"
#include "panels/funDiag.h"
#include "protocol/mMessage.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

// A control that cannot be read counts as 0, as does text that atoi cannot parse.
int textAsInt(int panel, int control)
{
    char text[12];
    if (GetCtrlVal(panel, control, text) < 0) return 0;
    return std::atoi(text);
}

void setIntText(int panel, int control, long value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    SetCtrlVal(panel, control, text);
}

struct InputLamp {
    int byteOffset;
    int bit;
    int control;
};
// Each lamp shows one bit of record byte 16 or 17. DIAG_LED_17_3 and DIAG_LED_17_3B both show byte
// 17 bit 3.
constexpr std::array<InputLamp, 13> kInputLamps = {{
    {16, 7, DIAG_LED_16_7},
    {16, 6, DIAG_LED_16_6},
    {16, 5, DIAG_LED_16_5},
    {16, 4, DIAG_LED_16_4},
    {16, 3, DIAG_LED_16_3},
    {16, 2, DIAG_LED_16_2},
    {16, 1, DIAG_LED_16_1},
    {16, 0, DIAG_LED_16_0},
    {17, 3, DIAG_LED_17_3},
    {17, 3, DIAG_LED_17_3B},
    {17, 2, DIAG_LED_17_2},
    {17, 1, DIAG_LED_17_1},
    {17, 0, DIAG_LED_17_0},
}};

void showPedal(const MsgReading& reading)
{
    // The colour is set on both paths, so a cleared error does not leave the percentage in red.
    if (reading.pedalError) {
        SetCtrlAttribute(apData_pdiag, DIAG_PEDAL, ATTR_TEXT_COLOR, VAL_RED);
        SetCtrlVal(apData_pdiag, DIAG_PEDAL, "PEDAL ERROR");
        return;
    }
    SetCtrlAttribute(apData_pdiag, DIAG_PEDAL, ATTR_TEXT_COLOR, VAL_BLACK);
    setIntText(apData_pdiag, DIAG_PEDAL, reading.pedalPercent);
}

MsgReading readingOf(const TestRecord& record)
{
    // The calibration is read from the main panel at every call, so edits there take effect on the
    // next record.
    const PedalCalibration pedal{textAsInt(apData_pmain, MAIN_PEDAL_P10), textAsInt(apData_pmain, MAIN_PEDAL_P11),
                                 textAsInt(apData_pmain, MAIN_PEDAL_P20), textAsInt(apData_pmain, MAIN_PEDAL_P21)};
    return MSG_ReadingOf(record, textAsInt(apData_pdiag, DIAG_SPEED_FACTOR),
                         textAsInt(apData_pdiag, DIAG_SPEED_FACTOR_TUNED), pedal);
}

void stepTunedFactor(bool up)
{
    int canSpeed = 0;
    GetCtrlVal(apData_pmain, MAIN_CAN1_ENABLE, canSpeed);
    // The step depends on whether the speed comes from CAN signal 1, the current factors and
    // record word 6.
    const int next = MSG_StepTunedFactor(canSpeed != 0, textAsInt(apData_pdiag, DIAG_SPEED_FACTOR),
                                         textAsInt(apData_pdiag, DIAG_SPEED_FACTOR_TUNED), MSG_RecordWord(6), up);
    setIntText(apData_pdiag, DIAG_SPEED_FACTOR_TUNED, next);
}

}  // namespace

MsgReading MSG_Reading() { return readingOf(MSG_LatestTestRecord()); }

DiagSample fDAG_SampleFromRecord()
{
    const TestRecord record = MSG_LatestTestRecord();
    return fDAG_Sample(record, readingOf(record));
}

void MSG_Check()
{
    if (fDAGData_bDebug == 0) return;

    const TestRecord record = MSG_LatestTestRecord();
    const MsgReading reading = readingOf(record);
    setIntText(apData_pdiag, DIAG_SPEED, reading.speedKmh);

    setIntText(apData_pdiag, DIAG_PEDAL1_RAW, record.sensor1);
    setIntText(apData_pdiag, DIAG_PEDAL2_RAW, record.sensor2);
    setIntText(apData_pdiag, DIAG_SWORD14, record.word14);
    setIntText(apData_pdiag, DIAG_WORD8, record.word8);

    showPedal(reading);

    if (gUserType == 2) {
        setIntText(apData_pdiag, DIAG_PEDAL1_RAW_X, record.sensor1);
        setIntText(apData_pdiag, DIAG_PEDAL2_RAW_X, record.sensor2);
    }

    SetCtrlVal(apData_pdiag, DIAG_FAULT_TEXT, MSG_FaultText(record.faultCode));

    const std::array<std::uint8_t, 2> inputs{record.inputs16, record.inputs17};
    // byteOffset minus 16 picks the byte. For {17, 2}, the lamp shows (inputs17 >> 2) & 1.
    for (const InputLamp& lamp : kInputLamps)
        SetCtrlVal(apData_pdiag, lamp.control, (inputs[static_cast<std::size_t>(lamp.byteOffset - 16)] >> lamp.bit) & 1);
}

int onPlus(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) stepTunedFactor(true);
    return 0;
}

int onMinus(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) stepTunedFactor(false);
    return 0;
}
