// The Diagnostics panel and its display: speed, pedal position, fault text, input lamps,
// and the speed-factor steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "app/KestaService.h"
#include "link/uRS232Link.h"
#include "panels/funCOM.h"
#include "protocol/funDiag.h"
#include "protocol/mMessage.h"
#include "tests/support/kesta_panels.h"
#include "tests/support/log_lines.h"
#include "tests/support/run_until.h"
#include "tests/support/sim_process.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

// The dispatcher holds the record's numbers in host order.
void PutU16(int offset, std::uint16_t v) { std::memcpy(&APP_COM_PRINT[offset], &v, sizeof v); }

// Starts at -1, a value no lamp holds, so a read that does not set it fails against both 0 and 1.
int Lamp(int control)
{
    int on = -1;
    GetCtrlVal(apData_pdiag, control, on);
    return on;
}

int TextColor(int control)
{
    int color = -1;
    GetCtrlAttribute(apData_pdiag, control, ATTR_TEXT_COLOR, color);
    return color;
}

// SetUp leaves the panel marked open (fDAGData_bDebug 1) with a zeroed record, equal speed factors
// and pedal spans of 1024 counts. Because the tests share these globals, TearDown puts the debug
// flag, user level and CAN switch back.
class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartKestaPanels();
        std::memset(APP_COM_PRINT, 0, sizeof APP_COM_PRINT);
        fDAGData_bDebug = 1;
        gUserType = 0;
        SetFactors("1000", "1000");
        SetPedalPoints("100", "1124", "200", "1224");
    }
    void TearDown() override
    {
        fDAGData_bDebug = 0;
        gUserType = 0;
        SetCtrlVal(apData_pmain, MAIN_CAN1_ENABLE, 0);
    }
    static void SetFactors(const char* opening, const char* tuned)
    {
        SetCtrlVal(apData_pdiag, DIAG_SPEED_FACTOR, opening);
        SetCtrlVal(apData_pdiag, DIAG_SPEED_FACTOR_TUNED, tuned);
    }
    static void SetPedalPoints(const char* p10, const char* p11, const char* p20, const char* p21)
    {
        SetCtrlVal(apData_pmain, MAIN_PEDAL_P10, p10);
        SetCtrlVal(apData_pmain, MAIN_PEDAL_P11, p11);
        SetCtrlVal(apData_pmain, MAIN_PEDAL_P20, p20);
        SetCtrlVal(apData_pmain, MAIN_PEDAL_P21, p21);
    }
};

TEST_F(Diagnostics, SpeedUsesBothFactors)
{
    struct Case {
        const char* name;
        std::uint16_t word;
        const char* opening;
        const char* tuned;
        const char* shown;
    } cases[] = {
        {"equal factors", 22750, "1000", "1000", "100"},
        {"truncated", 22749, "1000", "1000", "99"},
        {"tuned factor doubles", 22750, "1000", "2000", "50"},
        {"tuned factor zero", 22750, "1000", "0", "0"},
        {"text without digits", 22750, "abc", "1000", "0"},
        {"product beyond int range", 65535, "2000000000", "1", "2147483647"},
    };
    // Speed is word x opening / tuned / 227.5, truncated. For example 22750 x 1000 / 1000 / 227.5
    // = 100, while 22749 gives 99.99 and shows 99. A tuned factor of 0 shows 0 rather than
    // dividing, an opening of "abc" gives 0, and 65535 x 2000000000 / 227.5, about 5.8e11, is held
    // at the int maximum.
    for (const Case& c : cases) {
        SetFactors(c.opening, c.tuned);
        // Offset 6 of the record is the speed word.
        PutU16(6, c.word);
        MSG_Check();
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED), c.shown) << c.name;
    }
}

TEST_F(Diagnostics, PedalPosition)
{
    // Sensor 1 spans 100..1124 and sensor 2 spans 200..1224: both 1024 counts of travel.
    struct Case {
        const char* name;
        std::uint16_t sensor1, sensor2;
        const char* shown;
        int color;
    } cases[] = {
        {"at rest", 100, 200, "0", VAL_BLACK},
        {"halfway", 612, 712, "50", VAL_BLACK},
        {"sensors 159 apart", 612, 712 - 159, "50", VAL_BLACK},
        {"sensors 160 apart", 612, 712 - 160, "PEDAL ERROR", VAL_RED},
        {"sensor 2 ahead by 160", 612, 712 + 160, "PEDAL ERROR", VAL_RED},
        {"below the rest point", 90, 190, "0", VAL_BLACK},
        {"past full travel", 1124 + 102, 1224 + 102, "109", VAL_BLACK},
    };
    // Each sensor is measured from its rest point across its span: 612 - 100 = 512 of 1024 counts
    // gives 50. 1226 - 100 = 1126 gives 109.96, shown as 109, so the value is truncated and not
    // capped at 100, while 90, below rest, shows 0. Sensors 159 counts out of step still agree;
    // 160 apart in either direction is a pedal error in red.
    for (const Case& c : cases) {
        PutU16(10, c.sensor1);
        PutU16(12, c.sensor2);
        MSG_Check();
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_PEDAL), c.shown) << c.name;
        EXPECT_EQ(TextColor(DIAG_PEDAL), c.color) << c.name;
    }
}

TEST_F(Diagnostics, PedalCalibrationThatMakesNoSense)
{
    struct Case {
        const char* name;
        const char *p10, *p11, *p20, *p21;
        const char* shown;
    } cases[] = {
        {"sensor 1 points equal", "500", "500", "200", "1224", "PEDAL ERROR"},
        // With no positive span the second position stays the plain difference.
        {"sensor 2 points equal", "100", "1124", "200", "200", "50"},
        {"extreme points wrap, never trap", "-2000000000", "2000000000", "0", "1", "PEDAL ERROR"},
    };
    // 612 and 712 are halfway with the fixture's points; each case changes only the calibration.
    PutU16(10, 612);
    PutU16(12, 712);
    // Equal points for sensor 1 leave no span and give a pedal error, while equal points for
    // sensor 2 still show sensor 1's 50. Points of -2000000000 and 2000000000 span more than an
    // int holds, and that case expects a pedal error without a trap.
    for (const Case& c : cases) {
        SetPedalPoints(c.p10, c.p11, c.p20, c.p21);
        MSG_Check();
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_PEDAL), c.shown) << c.name;
    }
}

TEST_F(Diagnostics, RawValuesAndFaultText)
{
    PutU16(8, 4660);
    PutU16(10, 300);
    PutU16(12, 400);
    const std::int16_t negative = -5;
    std::memcpy(&APP_COM_PRINT[14], &negative, sizeof negative);
    const struct {
        std::uint16_t code;
        const char* text;
    } faults[] = {{0, "N/A"}, {1, "1: KEY OVER 20 SEC"}, {2, "2: SPEED ACC > 9KM"}, {3, "3: SPEED < 33KM"},
                  {4, "4: SPEED > 250KM"}, {5, "5: SPEED < 75%"}, {6, "6: SPEED > 150%"}, {7, "7: PEDAL ERROR"},
                  {8, "8: TACH ERROR"}, {9, "N/A"}, {0x0101, "N/A"}};
    // Codes 1 to 8 carry text; 0, 9 and 0x0101 show N/A. 0x0101 proves both bytes are read, since
    // its low byte alone would be code 1.
    for (const auto& f : faults) {
        // The fault code stays in record order: big-endian.
        APP_COM_PRINT[19] = static_cast<std::uint8_t>(f.code >> 8);
        APP_COM_PRINT[20] = static_cast<std::uint8_t>(f.code);
        MSG_Check();
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_FAULT_TEXT), f.text) << f.code;
    }
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_WORD8), "4660");
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_PEDAL1_RAW), "300");
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_PEDAL2_RAW), "400");
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SWORD14), "-5");
}

TEST_F(Diagnostics, LevelTwoRawFieldsOnlyAtExactlyLevelTwo)
{
    PutU16(10, 300);
    PutU16(12, 400);
    // Levels below and above 2 must leave the extra raw fields as they were, so "kept" is written
    // before each check.
    for (int level : {0, 1, 3}) {
        gUserType = level;
        SetCtrlVal(apData_pdiag, DIAG_PEDAL1_RAW_X, "kept");
        MSG_Check();
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_PEDAL1_RAW_X), "kept") << level;
    }
    gUserType = 2;
    MSG_Check();
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_PEDAL1_RAW_X), "300");
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_PEDAL2_RAW_X), "400");
}

// Byte 16 drives eight lamps and byte 17 only bits 0..3, with lamp 17_3B also following bit 3.
// 0xF9 sets bits 3 and 0 and clears 1 and 2; its upper bits have no lamp.
TEST_F(Diagnostics, InputLampsFollowTheirBits)
{
    APP_COM_PRINT[16] = 0xA5;  // bits 7, 5, 2, 0
    APP_COM_PRINT[17] = 0xF9;  // bits 3 and 0, and the unshown bits 4..7
    MSG_Check();
    const struct {
        int control;
        int on;
    } lamps[] = {{DIAG_LED_16_7, 1}, {DIAG_LED_16_6, 0}, {DIAG_LED_16_5, 1}, {DIAG_LED_16_4, 0},
                 {DIAG_LED_16_3, 0}, {DIAG_LED_16_2, 1}, {DIAG_LED_16_1, 0}, {DIAG_LED_16_0, 1},
                 {DIAG_LED_17_3, 1}, {DIAG_LED_17_3B, 1}, {DIAG_LED_17_2, 0}, {DIAG_LED_17_1, 0},
                 {DIAG_LED_17_0, 1}};
    for (const auto& l : lamps) EXPECT_EQ(Lamp(l.control), l.on) << l.control;
}

TEST_F(Diagnostics, ClosedPanelIsLeftAlone)
{
    // With the panel marked closed, MSG_Check must not redraw it, so the speed keeps its marker
    // text.
    fDAGData_bDebug = 0;
    SetCtrlVal(apData_pdiag, DIAG_SPEED, "untouched");
    PutU16(6, 22750);
    MSG_Check();
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED), "untouched");
}

TEST_F(Diagnostics, SpeedFactorSteps)
{
    struct Case {
        const char* name;
        int can;
        std::uint16_t x;
        const char* tuned;
        CtrlCallbackPtr step;
        const char* result;
    } cases[] = {
        {"CAN plus", 1, 22750, "1000", onPlus, "990"},
        {"CAN minus", 1, 22750, "1000", onMinus, "1010"},
        {"CAN plus, vehicle stopped", 1, 0, "1000", onPlus, "0"},
        {"CAN minus, vehicle stopped", 1, 0, "1000", onMinus, "0"},
        {"CAN plus, factor 0 (0/0)", 1, 22750, "0", onPlus, "0"},
        {"CAN minus, factor 0 (0/0)", 1, 22750, "0", onMinus, "0"},
        {"pulse plus", 0, 22750, "1000", onPlus, "991"},
        {"pulse minus", 0, 22750, "1000", onMinus, "1009"},
        {"pulse plus, vehicle stopped", 0, 0, "1000", onPlus, "0"},
        {"pulse minus, vehicle stopped", 0, 0, "1000", onMinus, "2000"},
        {"pulse plus, factor 0", 0, 22750, "0", onPlus, "0"},
        {"pulse minus, factor 0 and stopped (0/0)", 0, 0, "0", onMinus, "0"},
    };
    // From 1000 at speed word 22750, a CAN step moves the tuned factor by 10 and a pulse step by
    // 9. At word 0, CAN steps give 0, while pulse steps give 0 for plus and 2000 for minus. A
    // tuned factor of 0 gives 0 in each case listed.
    for (const Case& c : cases) {
        SetCtrlVal(apData_pmain, MAIN_CAN1_ENABLE, c.can);
        SetFactors("1000", c.tuned);
        PutU16(6, c.x);
        // Both step functions are called on the same control, so the function passed, not the
        // control, sets the direction. The opening factor must stay 1000 throughout.
        c.step(apData_pdiag, DIAG_TUNE_CTRL_1, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED_FACTOR_TUNED), c.result) << c.name;
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED_FACTOR), "1000") << c.name;
    }
}

TEST_F(Diagnostics, StepsActOnCommitOnly)
{
    SetFactors("1000", "1000");
    PutU16(6, 22750);
    // Focus and value-change events reach both step functions and must leave the tuned factor
    // alone.
    onPlus(apData_pdiag, DIAG_TUNE_CTRL_1, EVENT_GOT_FOCUS, nullptr, 0, 0);
    onMinus(apData_pdiag, DIAG_TUNE_CTRL_2, EVENT_VAL_CHANGED, nullptr, 0, 0);
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED_FACTOR_TUNED), "1000");
}

TEST_F(Diagnostics, OpeningCopiesTheFactorFromItsSource)
{
    SetCtrlVal(apData_pmain, MAIN_CAN1_RES, "256");
    SetCtrlVal(apData_pmain, MAIN_PPM_WORD, "3000");
    // The source is CAN1_RES when CAN is enabled and PPM_WORD otherwise. Opening copies it into
    // both factor fields, resets the speed to N/A and marks the panel open.
    for (int can : {0, 1}) {
        SetCtrlVal(apData_pmain, MAIN_CAN1_ENABLE, can);
        onDiag(apData_pmain, MAIN_ONLINE_4, EVENT_COMMIT, nullptr, 0, 0);
        const char* expected = can ? "256" : "3000";
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED_FACTOR), expected);
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED_FACTOR_TUNED), expected);
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED), "N/A");
        EXPECT_EQ(fDAGData_bDebug, 1);
    }
    HidePanel(apData_pdiag);
}

TEST_F(Diagnostics, ThirdSensorLampOnlyForPedalTypeOne)
{
    // The extra input 17 bit 3 lamp is visible for pedal type 1 and hidden for types 0 and 2, each
    // time the panel opens.
    for (int type : {0, 1, 2}) {
        SetCtrlVal(apData_pmain, MAIN_PEDAL_TYPE, type);
        onDiag(apData_pmain, MAIN_ONLINE_4, EVENT_COMMIT, nullptr, 0, 0);
        int visible = -1;
        GetCtrlAttribute(apData_pdiag, DIAG_LED_17_3B, ATTR_VISIBLE, visible);
        EXPECT_EQ(visible, type == 1 ? 1 : 0) << type;
    }
    HidePanel(apData_pdiag);
}

TEST_F(Diagnostics, TuneWritesIntoTheFactorSource)
{
    SetCtrlVal(apData_pmain, MAIN_CAN1_RES, "256");
    SetCtrlVal(apData_pmain, MAIN_PPM_WORD, "3000");
    SetFactors("3000", "3210");
    // With CAN off, the tuned factor goes into PPM_WORD and CAN1_RES keeps 256.
    onTune(apData_pdiag, DIAG_TUNE_CTRL_3, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_PPM_WORD), "3210");
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_CAN1_RES), "256");

    SetCtrlVal(apData_pmain, MAIN_CAN1_ENABLE, 1);
    SetFactors("256", "300");
    // With CAN on, it goes into CAN1_RES; PPM_WORD still holds the 3210 written above.
    onTune(apData_pdiag, DIAG_TUNE_CTRL_3, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_CAN1_RES), "300");
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_PPM_WORD), "3210");
}

TEST_F(Diagnostics, ClosingStopsTheDisplayAndDimsTuning)
{
    onDiag(apData_pmain, MAIN_ONLINE_4, EVENT_COMMIT, nullptr, 0, 0);
    // onDebug starts the stream and undims the tuning controls; closing must dim all three again,
    // clear the open flag and put out the data lamp.
    onDebug(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
    int dimmed = -1;
    GetCtrlAttribute(apData_pdiag, DIAG_TUNE_CTRL_2, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 0);
    SetCtrlVal(apData_pdiag, DIAG_DATA_LED, 1);
    onCloseDiag(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(fDAGData_bDebug, 0);
    EXPECT_EQ(Lamp(DIAG_DATA_LED), 0);
    for (int control : {DIAG_TUNE_CTRL_1, DIAG_TUNE_CTRL_2, DIAG_TUNE_CTRL_3}) {
        GetCtrlAttribute(apData_pdiag, control, ATTR_DIMMED, dimmed);
        EXPECT_EQ(dimmed, 1) << control;
    }
}

// Bytes 1..4 of the record hold a 32-bit record number in host order, which tells one record from
// the next.
std::uint32_t RecordNumber()
{
    std::uint32_t n;
    std::memcpy(&n, &APP_COM_PRINT[1], sizeof n);
    return n;
}

// The whole road: a simulated controller streams test records over a pseudo-terminal and
// the Diagnostics panel follows them until it is closed.
TEST(DiagnosticsEndToEnd, PanelFollowsTheStreamUntilClosed)
{
    StartKestaPanels();
    SimProcess sim;
    // KESTA_COM1 points port 1 at the simulator's link, so connecting on port 1 talks to the
    // simulator streaming at rate 50.
    ASSERT_TRUE(sim.Start({"--rate", "50"}));
    setenv("KESTA_COM1", sim.link.c_str(), 1);
    ClearLog();
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, 1);
    CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
    ASSERT_TRUE(RunUntil([] { return bComConnected == 1; }));

    CommitCtrl(apData_pmain, MAIN_ONLINE_4);  // Diagnostics
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED), "N/A");
    EXPECT_EQ(fDAGData_bDebug, 1);
    int panel = 0, start = 0;
    // The start button is found by its name, then committed to start the stream.
    ASSERT_EQ(FindCtrlByName("DIAG_BTN_START", &panel, &start), 0);
    CommitCtrl(panel, start);
    ASSERT_TRUE(RunUntil([] {
        return CtrlText(apData_pdiag, DIAG_SPEED) != "N/A" && Lamp(DIAG_DATA_LED) == 1;
    })) << "no record shown";

    // Several records in a row: each shown as the display arithmetic gives it.
    std::set<std::uint32_t> seen;
    // Each poll recomputes the expected speed from the current word and both factors, with the
    // same float truncation and the same 0 for a zero tuned factor. It collects record numbers
    // until five different records have been shown.
    ASSERT_TRUE(RunUntil([&] {
        const int factorA = std::atoi(CtrlText(apData_pdiag, DIAG_SPEED_FACTOR_TUNED).c_str());
        const int factorB = std::atoi(CtrlText(apData_pdiag, DIAG_SPEED_FACTOR).c_str());
        std::uint16_t word;
        std::memcpy(&word, &APP_COM_PRINT[6], sizeof word);
        const int expected = factorA ? static_cast<int>(static_cast<float>(double(word) * factorB / factorA / 227.5)) : 0;
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED), std::to_string(expected));
        EXPECT_NE(CtrlText(apData_pdiag, DIAG_PEDAL), "N/A");
        seen.insert(RecordNumber());
        return seen.size() >= 5;
    }));

    onCloseDiag(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(Lamp(DIAG_DATA_LED), 0);
    EXPECT_EQ(fDAGData_bDebug, 0);
    // 05 00 0A is the debug-off request, the same bytes MSG_Send_DebugCommand(0) sends.
    EXPECT_TRUE(RunUntil([&] { return sim.Requests().back() == "05 00 0A"; })) << "the controller is asked to stop";

    // Whatever was already on the line arrives within a moment; after that nothing more.
    ProcessEventsFor(200);
    const std::uint32_t last = RecordNumber();
    ProcessEventsFor(300);
    EXPECT_EQ(RecordNumber(), last) << "the stream went on after the panel was closed";

    fCOM_Disconnect();
    unsetenv("KESTA_COM1");
}

}  // namespace
