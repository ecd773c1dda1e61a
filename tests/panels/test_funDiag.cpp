// The Diagnostics panel and its display: speed, pedal position, fault text, input lamps,
// and the speed-factor steps.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/KestaService.h"
#include "app/globals.h"
#include "link/uRS232Link.h"
#include "panels/funCOM.h"
#include "panels/funDiag.h"
#include "panels/funDiagReadings.h"
#include "protocol/diagRecording.h"
#include "protocol/mMessage.h"
#include "tests/support/kesta_panels.h"
#include "tests/support/log_lines.h"
#include "tests/support/run_until.h"
#include "tests/support/sim_process.h"
#include "tests/support/wire.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

// The dispatcher holds the record's numbers in host order.
void PutU16(int offset, std::uint16_t v) { std::memcpy(&APP_COM_PRINT[offset], &v, sizeof v); }

// Reads a lamp's on/off value from the Diagnostics panel; the -1 start value comes back unchanged
// if the toolkit writes nothing into it.
int Lamp(int control)
{
    int on = -1;
    GetCtrlVal(apData_pdiag, control, on);
    return on;
}

// Reads a control's text colour; the pedal tests use it to tell a normal reading (VAL_BLACK) from
// an error (VAL_RED).
int TextColor(int control)
{
    int color = -1;
    GetCtrlAttribute(apData_pdiag, control, ATTR_TEXT_COLOR, color);
    return color;
}

// Fixture for display arithmetic driven straight through APP_COM_PRINT and MSG_Check, without any
// link. Each test writes record fields at fixed offsets and then calls MSG_Check to refresh the
// panel.
class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Zeroing the shared record buffer keeps fields from an earlier test from leaking into
        // this one's display.
        StartKestaPanels();
        std::memset(APP_COM_PRINT, 0, sizeof APP_COM_PRINT);
        // With this flag cleared MSG_Check leaves the panel alone (see ClosedPanelIsLeftAlone), so
        // every display test needs it set.
        fDAGData_bDebug = 1;
        gUserType = 0;
        // Equal factors make the speed the plain word divided by 227.5, and these points give both
        // pedal sensors 1024 counts of travel.
        SetFactors("1000", "1000");
        SetPedalPoints("100", "1124", "200", "1224");
    }
    void TearDown() override
    {
        // Resets the flag, the user level and the CAN switch, because the panels and globals
        // outlive each test.
        fDAGData_bDebug = 0;
        gUserType = 0;
        SetCtrlVal(apData_pmain, MAIN_CAN1_ENABLE, 0);
    }
    // Writes the factor copied when the panel opens and the factor being tuned, both as text, just
    // as an operator would type them.
    static void SetFactors(const char* opening, const char* tuned)
    {
        SetCtrlVal(apData_pdiag, DIAG_SPEED_FACTOR, opening);
        SetCtrlVal(apData_pdiag, DIAG_SPEED_FACTOR_TUNED, tuned);
    }
    // Writes the calibration points on the main panel: rest and full travel for sensor 1, then the
    // same for sensor 2.
    static void SetPedalPoints(const char* p10, const char* p11, const char* p20, const char* p21)
    {
        SetCtrlVal(apData_pmain, MAIN_PEDAL_P10, p10);
        SetCtrlVal(apData_pmain, MAIN_PEDAL_P11, p11);
        SetCtrlVal(apData_pmain, MAIN_PEDAL_P20, p20);
        SetCtrlVal(apData_pmain, MAIN_PEDAL_P21, p21);
    }
};

// Speed shown is word × opening ÷ tuned ÷ 227.5, truncated. Examples: 22750×1000÷1000÷227.5 = 100,
// and 22749 gives 99.99, shown as 99. A zero tuned factor shows 0 rather than dividing. Text with
// no digits counts as 0. 65535×2e9 ÷ 227.5 is far past int range and is shown as INT_MAX.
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
    for (const Case& c : cases) {
        // The factors are set before the word because MSG_Check reads both controls on every
        // refresh.
        SetFactors(c.opening, c.tuned);
        // Offset 6 holds the speed word.
        PutU16(6, c.word);
        MSG_Check();
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED), c.shown) << c.name;
    }
}

// The position comes from sensor 1: (612−100)÷1024×100 = 50. It is clamped at 0 below the rest
// point but not clamped above full travel: (1226−100)÷1024×100 = 109.96, shown as 109.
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
    for (const Case& c : cases) {
        // Offsets 10 and 12 hold the two raw pedal sensors.
        PutU16(10, c.sensor1);
        PutU16(12, c.sensor2);
        MSG_Check();
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_PEDAL), c.shown) << c.name;
        EXPECT_EQ(TextColor(DIAG_PEDAL), c.color) << c.name;
    }
}

// Both sensors stay at mid travel while only the calibration changes, so each case shows how a bad
// span is handled.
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
    // The sensor words are written once outside the loop. Only the calibration points change from
    // case to case.
    PutU16(10, 612);
    PutU16(12, 712);
    for (const Case& c : cases) {
        SetPedalPoints(c.p10, c.p11, c.p20, c.p21);
        MSG_Check();
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_PEDAL), c.shown) << c.name;
    }
}

// Checks the raw numeric fields and the fault-code lookup. Codes 1 to 8 map to text, and any other
// value shows N/A.
TEST_F(Diagnostics, RawValuesAndFaultText)
{
    PutU16(8, 4660);
    PutU16(10, 300);
    PutU16(12, 400);
    // Offset 14 is read as a signed word, so -5 must come out as "-5" and not as 65531.
    const std::int16_t negative = -5;
    std::memcpy(&APP_COM_PRINT[14], &negative, sizeof negative);
    const struct {
        std::uint16_t code;
        const char* text;
    } faults[] = {{0, "N/A"},
                  {1, "1: KEY OVER 20 SEC"},
                  {2, "2: SPEED ACC > 9KM"},
                  {3, "3: SPEED < 33KM"},
                  {4, "4: SPEED > 250KM"},
                  {5, "5: SPEED < 75%"},
                  {6, "6: SPEED > 150%"},
                  {7, "7: PEDAL ERROR"},
                  {8, "8: TACH ERROR"},
                  {9, "N/A"},
                  {0x0101, "N/A"}};
    for (const auto& f : faults) {
        // The fault code stays in record order: big-endian.
        APP_COM_PRINT[19] = static_cast<std::uint8_t>(f.code >> 8);
        APP_COM_PRINT[20] = static_cast<std::uint8_t>(f.code);
        MSG_Check();
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_FAULT_TEXT), f.text) << f.code;
    }
    // These fields are checked after the loop. The last MSG_Check has refreshed them along with
    // the fault text.
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_WORD8), "4660");
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_PEDAL1_RAW), "300");
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_PEDAL2_RAW), "400");
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SWORD14), "-5");
}

// The extra raw pedal fields are refreshed only when gUserType equals 2. Levels 0, 1 and 3 all
// leave the text that was planted in them.
TEST_F(Diagnostics, LevelTwoRawFieldsOnlyAtExactlyLevelTwo)
{
    PutU16(10, 300);
    PutU16(12, 400);
    for (int level : {0, 1, 3}) {
        gUserType = level;
        // Plants a marker each round, so an unwanted refresh would show up as "300" in place of
        // "kept".
        SetCtrlVal(apData_pdiag, DIAG_PEDAL1_RAW_X, "kept");
        MSG_Check();
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_PEDAL1_RAW_X), "kept") << level;
    }
    // The level alone is changed; the sensor words written earlier now appear in both X fields.
    gUserType = 2;
    MSG_Check();
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_PEDAL1_RAW_X), "300");
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_PEDAL2_RAW_X), "400");
}

TEST_F(Diagnostics, InputLampsFollowTheirBits)
{
    // Each lamp follows one bit of byte 16 or byte 17.
    APP_COM_PRINT[16] = 0xA5;  // bits 7, 5, 2, 0
    APP_COM_PRINT[17] = 0xF9;  // bits 3 and 0, and the unshown bits 4..7
    MSG_Check();
    const struct {
        int control;
        int on;
    } lamps[] = {{DIAG_LED_16_7, 1}, {DIAG_LED_16_6, 0}, {DIAG_LED_16_5, 1}, {DIAG_LED_16_4, 0}, {DIAG_LED_16_3, 0},
                 {DIAG_LED_16_2, 1}, {DIAG_LED_16_1, 0}, {DIAG_LED_16_0, 1}, {DIAG_LED_17_3, 1}, {DIAG_LED_17_3B, 1},
                 {DIAG_LED_17_2, 0}, {DIAG_LED_17_1, 0}, {DIAG_LED_17_0, 1}};
    for (const auto& l : lamps) EXPECT_EQ(Lamp(l.control), l.on) << l.control;
}

// With fDAGData_bDebug at 0, MSG_Check must not touch the display, even with a valid speed word in
// the buffer.
TEST_F(Diagnostics, ClosedPanelIsLeftAlone)
{
    fDAGData_bDebug = 0;
    SetCtrlVal(apData_pdiag, DIAG_SPEED, "untouched");
    PutU16(6, 22750);
    MSG_Check();
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED), "untouched");
}

// Calls the plus and minus step callbacks directly. The steps change only the tuned factor and
// leave the opening factor at 1000. With the tuned factor at 1000 and a speed of 100, CAN steps
// give 990 and 1010, while pulse steps give 991 and 1009. A stopped vehicle or a zero factor gives
// 0, except pulse minus when stopped, which gives 2000.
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
    for (const Case& c : cases) {
        // MAIN_CAN1_ENABLE picks which of the two step rules applies.
        SetCtrlVal(apData_pmain, MAIN_CAN1_ENABLE, c.can);
        SetFactors("1000", c.tuned);
        PutU16(6, c.x);
        // Only EVENT_COMMIT is expected to act, which StepsActOnCommitOnly checks separately.
        c.step(apData_pdiag, DIAG_TUNE_CTRL_1, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED_FACTOR_TUNED), c.result) << c.name;
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED_FACTOR), "1000") << c.name;
    }
}

// Focus and value-changed events reach the callbacks but leave the tuned factor at 1000.
TEST_F(Diagnostics, StepsActOnCommitOnly)
{
    SetFactors("1000", "1000");
    PutU16(6, 22750);
    onPlus(apData_pdiag, DIAG_TUNE_CTRL_1, EVENT_GOT_FOCUS, nullptr, 0, 0);
    onMinus(apData_pdiag, DIAG_TUNE_CTRL_2, EVENT_VAL_CHANGED, nullptr, 0, 0);
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED_FACTOR_TUNED), "1000");
}

// Opening the panel copies the factor source into both factor fields. The source is MAIN_CAN1_RES
// when CAN is enabled and MAIN_PPM_WORD otherwise. Opening also resets the speed to N/A and sets
// the display flag.
TEST_F(Diagnostics, OpeningCopiesTheFactorFromItsSource)
{
    SetCtrlVal(apData_pmain, MAIN_CAN1_RES, "256");
    SetCtrlVal(apData_pmain, MAIN_PPM_WORD, "3000");
    for (int can : {0, 1}) {
        SetCtrlVal(apData_pmain, MAIN_CAN1_ENABLE, can);
        onDiag(apData_pmain, MAIN_ONLINE_4, EVENT_COMMIT, nullptr, 0, 0);
        const char* expected = can ? "256" : "3000";
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED_FACTOR), expected);
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED_FACTOR_TUNED), expected);
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED), "N/A");
        EXPECT_EQ(fDAGData_bDebug, 1);
    }
    // Hides the panel that onDiag opened, so it does not stay shown after the test.
    HidePanel(apData_pdiag);
}

// The extra sensor-3 lamp is made visible on opening only when MAIN_PEDAL_TYPE is 1. Types 0 and 2
// hide it.
TEST_F(Diagnostics, ThirdSensorLampOnlyForPedalTypeOne)
{
    for (int type : {0, 1, 2}) {
        SetCtrlVal(apData_pmain, MAIN_PEDAL_TYPE, type);
        onDiag(apData_pmain, MAIN_ONLINE_4, EVENT_COMMIT, nullptr, 0, 0);
        int visible = -1;
        GetCtrlAttribute(apData_pdiag, DIAG_LED_17_3B, ATTR_VISIBLE, visible);
        EXPECT_EQ(visible, type == 1 ? 1 : 0) << type;
    }
    HidePanel(apData_pdiag);
}

// onTune writes the tuned factor back into the field the factor came from. The other source field
// is left unchanged.
TEST_F(Diagnostics, TuneWritesIntoTheFactorSource)
{
    SetCtrlVal(apData_pmain, MAIN_CAN1_RES, "256");
    SetCtrlVal(apData_pmain, MAIN_PPM_WORD, "3000");
    SetFactors("3000", "3210");
    onTune(apData_pdiag, DIAG_TUNE_CTRL_3, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_PPM_WORD), "3210");
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_CAN1_RES), "256");

    // With CAN enabled the tuned value goes to MAIN_CAN1_RES, while MAIN_PPM_WORD keeps the 3210
    // written in the first half.
    SetCtrlVal(apData_pmain, MAIN_CAN1_ENABLE, 1);
    SetFactors("256", "300");
    onTune(apData_pdiag, DIAG_TUNE_CTRL_3, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_CAN1_RES), "300");
    EXPECT_EQ(CtrlText(apData_pmain, MAIN_PPM_WORD), "3210");
}

// onDebug (Start) undims the tuning controls. onCloseDiag clears the display flag, turns the data
// lamp off and dims all three tuning controls.
TEST_F(Diagnostics, ClosingStopsTheDisplayAndDimsTuning)
{
    onDiag(apData_pmain, MAIN_ONLINE_4, EVENT_COMMIT, nullptr, 0, 0);
    onDebug(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
    int dimmed = -1;
    GetCtrlAttribute(apData_pdiag, DIAG_TUNE_CTRL_2, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 0);
    // The data lamp is lit by hand first, so the check below shows that closing turns it off.
    SetCtrlVal(apData_pdiag, DIAG_DATA_LED, 1);
    onCloseDiag(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(fDAGData_bDebug, 0);
    EXPECT_EQ(Lamp(DIAG_DATA_LED), 0);
    for (int control : {DIAG_TUNE_CTRL_1, DIAG_TUNE_CTRL_2, DIAG_TUNE_CTRL_3}) {
        GetCtrlAttribute(apData_pdiag, control, ATTR_DIMMED, dimmed);
        EXPECT_EQ(dimmed, 1) << control;
    }
}

// Bytes 1 to 4 of the buffer hold the record number, which the dispatcher keeps in host order.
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
    // The panels are started directly; this test uses no fixture.
    StartKestaPanels();
    // As a program just started: nothing edited that Connect would ask about (a question
    // popup here would wait for an operator), whatever ran in this process before.
    KestaService_ResetState();
    // The simulator streams at the given rate. KESTA_COM1 is pointed at its pseudo-terminal before
    // port 1 is chosen and Connect is pressed.
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--rate", "50"}));
    setenv("KESTA_COM1", sim.link.c_str(), 1);
    ClearLog();
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, 1);
    CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
    // RunUntil keeps processing events until the link reports it is connected, and fails the test
    // if that never happens.
    ASSERT_TRUE(RunUntil([] { return bComConnected == 1; }));

    CommitCtrl(apData_pmain, MAIN_ONLINE_4);  // Diagnostics
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED), "N/A");
    EXPECT_EQ(fDAGData_bDebug, 1);
    int panel = 0, start = 0;
    // The Start button is found by its name and then committed. The panel and control ids are
    // filled in by the lookup, and 0 means found.
    ASSERT_EQ(FindCtrlByName("DIAG_BTN_START", &panel, &start), 0);
    CommitCtrl(panel, start);
    // Waits until a record has changed the speed from N/A and lit the data lamp.
    ASSERT_TRUE(RunUntil([] { return CtrlText(apData_pdiag, DIAG_SPEED) != "N/A" && Lamp(DIAG_DATA_LED) == 1; }))
        << "no record shown";

    // Several records in a row: each shown as the display arithmetic gives it. A record is
    // handled as soon as it arrives and shown at the next tick; the check stands in for that
    // tick, so that the display and the record compared are the same one.
    std::set<std::uint32_t> seen;
    ASSERT_TRUE(RunUntil([&] {
        MSG_Check();
        // The expected value repeats the display arithmetic from the live controls, including the
        // cast through float, so rounding matches the panel exactly.
        const int factorA = std::atoi(CtrlText(apData_pdiag, DIAG_SPEED_FACTOR_TUNED).c_str());
        const int factorB = std::atoi(CtrlText(apData_pdiag, DIAG_SPEED_FACTOR).c_str());
        std::uint16_t word;
        std::memcpy(&word, &APP_COM_PRINT[6], sizeof word);
        const int expected =
            factorA ? static_cast<int>(static_cast<float>(double(word) * factorB / factorA / 227.5)) : 0;
        EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED), std::to_string(expected));
        EXPECT_NE(CtrlText(apData_pdiag, DIAG_PEDAL), "N/A");
        // Record numbers are collected in a set, so the loop ends only after five different
        // records have been checked.
        seen.insert(RecordNumber());
        return seen.size() >= 5;
    }));

    onCloseDiag(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(Lamp(DIAG_DATA_LED), 0);
    EXPECT_EQ(fDAGData_bDebug, 0);
    // After closing, the last request the simulator saw must be the stop frame.
    EXPECT_TRUE(RunUntil([&] { return sim.Requests().back() == "05 00 0A"; })) << "the controller is asked to stop";

    // Whatever was already on the line arrives within a moment; after that nothing more.
    ProcessEventsFor(200);
    const std::uint32_t last = RecordNumber();
    ProcessEventsFor(300);
    EXPECT_EQ(RecordNumber(), last) << "the stream went on after the panel was closed";

    // Disconnects, drops the variable and resets service state, so later tests start unconnected.
    fCOM_Disconnect();
    unsetenv("KESTA_COM1");
    KestaService_ResetState();
}

// ---- chart and recording ------------------------------------------------------------

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A test-data record as the controller puts it on the line: numbers big-endian.
Bytes RecordOnTheLine(std::uint32_t number, std::uint16_t speedWord, std::uint16_t sensor1, std::uint8_t inputs16)
{
    // Lays the fields out at the same offsets the display tests use: number at 1 to 4, speed at 6,
    // sensors at 10 and 12, inputs at 16. Each is written high byte first, and the rest stays
    // zero.
    Bytes frame(kTestRecordSize, 0);
    frame[0] = 0x06;
    for (int i = 0; i < 4; ++i) frame[1 + i] = static_cast<std::uint8_t>(number >> (24 - 8 * i));
    frame[6] = static_cast<std::uint8_t>(speedWord >> 8);
    frame[7] = static_cast<std::uint8_t>(speedWord);
    frame[10] = static_cast<std::uint8_t>(sensor1 >> 8);
    frame[11] = static_cast<std::uint8_t>(sensor1);
    // Sensor 2 agrees with sensor 1 (its calibration sits 100 counts higher).
    frame[12] = static_cast<std::uint8_t>((sensor1 + 100) >> 8);
    frame[13] = static_cast<std::uint8_t>(sensor1 + 100);
    frame[16] = inputs16;
    // Wire turns the frame into the bytes as they travel on the line.
    return Wire(frame);
}

// Hands each record to the dispatcher as it comes off the line.
void Dispatch(const std::vector<Bytes>& records)
{
    // Each record is fed byte by byte and handled at once. No MSG_Check runs in between, so the
    // display is not refreshed between records.
    for (const Bytes& r : records) {
        for (const std::uint8_t b : r) RS232_PutRxChar(b);
        MSG_Handler();
    }
}

std::string ReadText(const fs::path& path)
{
    // Reads the whole file in binary, so line endings come back exactly as written. A missing file
    // gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Matches whole log lines only; a line that merely contains the text does not count.
bool Logged(const std::string& text)
{
    for (const std::string& line : LogTexts())
        if (line == text) return true;
    return false;
}

// Thin wrappers that read the chart's state and one series' (time, value) points from DIAG_CHART.
ChartState Chart()
{
    ChartState state;
    GetChartState(apData_pdiag, DIAG_CHART, state);
    return state;
}

std::vector<std::pair<double, double>> Points(int series)
{
    std::vector<std::pair<double, double>> points;
    GetChartPoints(apData_pdiag, DIAG_CHART, series, points);
    return points;
}

// Fixture for the chart and the CSV recording. Records go through the real receive path
// (Dispatch), and the popup hooks stand in for an operator answering dialogs.
class DiagnosticsChart : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartKestaPanels();
        // Clears any leftover received bytes, so they cannot merge with the first frame a test
        // dispatches.
        RS232_ClearRxBuf();
        // PPM 1000 with CAN off gives both factors 1000 when the panel opens below, so the speed
        // is just the word ÷ 227.5.
        SetCtrlVal(apData_pmain, MAIN_PPM_WORD, "1000");
        SetCtrlVal(apData_pmain, MAIN_CAN1_ENABLE, 0);
        SetCtrlVal(apData_pmain, MAIN_PEDAL_P10, "100");
        SetCtrlVal(apData_pmain, MAIN_PEDAL_P11, "1124");
        SetCtrlVal(apData_pmain, MAIN_PEDAL_P20, "200");
        SetCtrlVal(apData_pmain, MAIN_PEDAL_P21, "1224");
        // Opens the panel, which sets the display flag. The log is cleared afterwards, so opening
        // leaves no lines that a test might match.
        CommitCtrl(apData_pmain, MAIN_ONLINE_4);
        ClearLog();
        // Each process gets its own directory under the system temp path, named from its pid.
        dir_ = fs::temp_directory_path() / ("kesta-diag-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        answers_.clear();
        // The first hook keeps each message as "title: text" in popups_. The second hook answers a
        // file prompt with the next queued path, or with an empty list once the queue is empty.
        SetPopupAnswerer({[this](std::string_view title, std::string_view text) {
                              popups_.push_back(std::string(title) + ": " + std::string(text));
                          },
                          [this](std::string_view, bool) {
                              std::vector<std::string> answer;
                              if (!answers_.empty()) {
                                  answer.push_back(answers_.front());
                                  answers_.erase(answers_.begin());
                              }
                              return answer;
                          },
                          nullptr, nullptr});
    }
    void TearDown() override
    {
        // Stops any recording before closing the panel and deleting the directory, so no file is
        // still being written when it is removed.
        fDAG_StopRecording();
        onCloseDiag(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
        ClearPopupAnswerer();
        fs::remove_all(dir_);
    }
    // Queues the path first, because the control's commit may open the file prompt straight away.
    // With no path nothing is queued, as for pressing Stop.
    void Press(int control, const fs::path& answer = {})
    {
        if (!answer.empty()) answers_.push_back(answer.string());
        CommitCtrl(apData_pdiag, control);
    }
    // Closing and opening the panel again ends the stream, as a technician does before
    // reviewing a recording.
    static void Reopen()
    {
        // Closing ends the stream; opening again gives a panel with no records arriving, which
        // opening a recording for review needs (see ReviewWaitsForTheStreamToEnd).
        onCloseDiag(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
        CommitCtrl(apData_pmain, MAIN_ONLINE_4);
    }

    fs::path dir_;
    std::vector<std::string> answers_;
    std::vector<std::string> popups_;
};

// At the wire's limit two records can be dispatched between two refreshes of the display:
// the display shows the newer, and the chart takes both.
TEST_F(DiagnosticsChart, TwoRecordsWithinOneTickBothReachTheChart)
{
    // Speed words 22750 and 11375 give 100 and 50. Sensor 1 at 612 and 1124 gives pedal 50 and
    // 100. Input bit 0 goes from 1 to 0.
    Dispatch({RecordOnTheLine(1, 22750, 612, 0x01), RecordOnTheLine(2, 11375, 1124, 0x00)});
    // One refresh after both records, so only the second one reaches the text display.
    MSG_Check();
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_SPEED), "50");
    const ChartState state = Chart();
    ASSERT_EQ(state.series.size(), kDiagChartSeries);
    for (const ChartSeriesState& s : state.series) EXPECT_EQ(s.points, 2) << s.name;
    // Series 0 is speed, 1 is pedal, 2 is raw sensor 1, and 4 is the first input lamp, bit 0 of
    // byte 16.
    const auto speed = Points(0), pedal = Points(1), sensor1 = Points(2), input0 = Points(4);
    EXPECT_EQ(speed[0].second, 100);
    EXPECT_EQ(speed[1].second, 50);
    EXPECT_EQ(pedal[0].second, 50);
    EXPECT_EQ(pedal[1].second, 100);
    EXPECT_EQ(sensor1[1].second, 1124);
    EXPECT_EQ(input0[0].second, 1);
    EXPECT_EQ(input0[1].second, 0);
    // Only order is checked; both records can carry the same time.
    EXPECT_LE(speed[0].first, speed[1].first);
}

TEST_F(DiagnosticsChart, ARecordingOpenedAgainGivesTheSamePoints)
{
    const fs::path file = dir_ / "drive.csv";
    // Pressing Record with a path queued starts the recording. The status begins at 0:00, and the
    // button label becomes Stop.
    Press(DIAG_RECORD, file);
    EXPECT_EQ(CtrlText(apData_pdiag, DIAG_RECORD_STATUS).substr(0, 4), "0:00");
    std::string label;
    GetCtrlAttribute(apData_pdiag, DIAG_RECORD, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "Stop");
    constexpr int kRecords = 40;
    // Forty records are sent in pairs. The second of each pair carries sensor 1 = 0x0A13, whose
    // high byte must survive escaping on the line and the CSV round trip.
    for (int i = 0; i < kRecords; i += 2)
        Dispatch(
            {RecordOnTheLine(i, static_cast<std::uint16_t>(i * 500), static_cast<std::uint16_t>(100 + i * 20), 0x80),
             RecordOnTheLine(i + 1, static_cast<std::uint16_t>(i * 600), 0x0A13, 0x00)});
    Press(DIAG_RECORD);
    // The log line counts the records written: every one of the 40.
    EXPECT_TRUE(Logged("Recorded 40 records to " + file.string()));
    GetCtrlAttribute(apData_pdiag, DIAG_RECORD, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "Record…");

    std::vector<DiagRow> rows;
    std::string why;
    // why receives the parser's reason on failure and is printed with the assertion.
    ASSERT_TRUE(fDAG_ReadRecording(ReadText(file), rows, why)) << why;
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(rows[1].sample.sensor1, 0x0A13) << "an escaped byte arrives as it was meant";

    std::vector<std::vector<std::pair<double, double>>> live;
    // The live points are copied before Reopen, because closing and opening the panel again may
    // change the chart.
    for (std::size_t s = 0; s < kDiagChartSeries; ++s) live.push_back(Points(static_cast<int>(s)));
    Reopen();
    Press(DIAG_OPEN_RECORDING, file);
    // gtest builds the failure message only when the check fails, so front() is read only when
    // popups_ is not empty.
    EXPECT_TRUE(popups_.empty()) << popups_.front();
    EXPECT_TRUE(Chart().review);
    for (std::size_t s = 0; s < kDiagChartSeries; ++s) {
        SCOPED_TRACE(s);
        const auto opened = Points(static_cast<int>(s));
        ASSERT_EQ(opened.size(), live[s].size());
        for (std::size_t i = 0; i < opened.size(); ++i) {
            // A gap is stored as NaN, and NaN never equals itself, so the values are compared only
            // where the two sides are not both gaps.
            const bool bothGaps = std::isnan(opened[i].second) && std::isnan(live[s][i].second);
            if (!bothGaps) {
                EXPECT_EQ(opened[i].second, live[s][i].second) << i;
            }
            // Times are compared relative to each side's first point, within 2 ms, because the
            // recording and the chart may start from different origins.
            EXPECT_NEAR(opened[i].first - opened[0].first, live[s][i].first - live[s][0].first, 0.002) << i;
        }
    }
}

TEST_F(DiagnosticsChart, EachWayARecordingEnds)
{
    // Stop, closing the panel and losing the link must each close the file with the same log line.
    struct Case {
        const char* name;
        void (*end)();
    } cases[] = {
        {"Stop", [] { CommitCtrl(apData_pdiag, DIAG_RECORD); }},
        {"closing the panel", [] { onCloseDiag(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0); }},
        {"the link ends", [] { fCOM_Disconnect(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens the panel again each round, because two of the three endings close it or its
        // stream.
        CommitCtrl(apData_pmain, MAIN_ONLINE_4);
        ClearLog();
        const fs::path file = dir_ / (std::string(c.name) + ".csv");
        Press(DIAG_RECORD, file);
        Dispatch({RecordOnTheLine(1, 100, 100, 0), RecordOnTheLine(2, 200, 100, 0), RecordOnTheLine(3, 300, 100, 0)});
        c.end();
        EXPECT_TRUE(Logged("Recorded 3 records to " + file.string()));
        // Nothing more goes into the file afterwards.
        fDAGData_bDebug = 1;
        Dispatch({RecordOnTheLine(4, 400, 100, 0)});
        std::vector<DiagRow> rows;
        std::string why;
        ASSERT_TRUE(fDAG_ReadRecording(ReadText(file), rows, why)) << why;
        EXPECT_EQ(rows.size(), 3u);
    }
}

TEST_F(DiagnosticsChart, AWriteErrorStopsTheRecordingAndKeepsWholeRows)
{
    const fs::path file = dir_ / "limited.csv";
    const DiagSample sample;
    // The size limit is worked out from a real header and one row built from a default sample, so
    // it always lands between whole rows.
    const std::size_t header = fDAG_CsvHeader().size();
    const std::size_t row = fDAG_CsvRow(sample, "2026-05-01T14:03:59.123+02:00", 0.0).size();
    // Past the limit a write fails with EFBIG instead of the signal that would end the program.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    // Allows the header plus two and a half rows, so the third row can only partly fit.
    limited.rlim_cur = header + 2 * row + row / 2;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    Press(DIAG_RECORD, file);
    for (std::uint32_t i = 0; i < 5; ++i) Dispatch({RecordOnTheLine(i, 100, 100, 0)});
    // The limit and the handler are put back right after dispatching, before any assertion can
    // return early.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(Logged("Recording stopped: cannot write to " + file.string() + ": File too large"));
    // The recorder keeps only the 2 complete rows and cuts the part of row 3 that fit.
    EXPECT_TRUE(Logged("Recorded 2 records to " + file.string()));
    std::string label;
    GetCtrlAttribute(apData_pdiag, DIAG_RECORD, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "Record…");
    const std::string text = ReadText(file);
    EXPECT_EQ(text.back(), '\n') << "no partial row is left behind";
    std::vector<DiagRow> rows;
    std::string why;
    ASSERT_TRUE(fDAG_ReadRecording(text, rows, why)) << why;
    EXPECT_EQ(rows.size(), 2u);
    // The write error stops only the recording; all 5 records still reach the chart.
    EXPECT_EQ(Chart().series[0].points, 5) << "the chart goes on";
}

TEST_F(DiagnosticsChart, AForeignFileIsRefusedAndTheChartKeepsWhatItShowed)
{
    const fs::path good = dir_ / "good.csv";
    std::string text = fDAG_CsvHeader();
    // Builds a valid recording by hand: the header plus three default rows at 0, 0.5 and 1.0
    // seconds.
    for (int i = 0; i < 3; ++i) text += fDAG_CsvRow(DiagSample{}, "t", i * 0.5);
    std::ofstream(good) << text;
    const fs::path foreign = dir_ / "foreign.csv";
    // This file has a valid CSV shape but its header is not the recorder's, so it must be refused.
    std::ofstream(foreign) << "Date,Temperature (C)\n2026-05-01,21.5\n";

    Press(DIAG_OPEN_RECORDING, good);
    ASSERT_EQ(Chart().series[0].points, 3);
    const auto before = Points(0);
    // A foreign file and a missing one must each give exactly one popup. The popup names the path
    // and says the chart is unchanged, while the points and review mode stay as they were.
    for (const fs::path& bad : {foreign, dir_ / "missing.csv"}) {
        SCOPED_TRACE(bad.string());
        popups_.clear();
        Press(DIAG_OPEN_RECORDING, bad);
        ASSERT_EQ(popups_.size(), 1u);
        EXPECT_NE(popups_[0].find(bad.string()), std::string::npos) << popups_[0];
        EXPECT_NE(popups_[0].find("The chart is unchanged."), std::string::npos) << popups_[0];
        EXPECT_EQ(Points(0), before);
        EXPECT_TRUE(Chart().review);
    }
    // A record still on the line when the stream stopped leaves the review alone; Start ends it.
    Dispatch({RecordOnTheLine(9, 100, 100, 0)});
    EXPECT_EQ(Points(0), before);
    onDebug(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_FALSE(Chart().review);
    EXPECT_EQ(Chart().series[0].points, 0);
}

TEST_F(DiagnosticsChart, ReviewWaitsForTheStreamToEnd)
{
    // A record has arrived and the panel was not reopened, so the stream counts as live and
    // opening a recording is refused.
    Dispatch({RecordOnTheLine(1, 100, 100, 0)});
    Press(DIAG_OPEN_RECORDING, dir_ / "any.csv");
    ASSERT_EQ(popups_.size(), 1u);
    // The refusal is a popup containing "still arriving". The chart stays out of review and keeps
    // its single live point.
    EXPECT_NE(popups_[0].find("still arriving"), std::string::npos) << popups_[0];
    EXPECT_FALSE(Chart().review);
    EXPECT_EQ(Chart().series[0].points, 1);
}

TEST_F(DiagnosticsChart, ViewControlsReachTheChart)
{
    // The three view settings are applied together by one commit on the pause control.
    SetCtrlVal(apData_pdiag, DIAG_CHART_PAUSE, 1);
    SetCtrlVal(apData_pdiag, DIAG_SHOW_INPUTS, 0);
    SetCtrlVal(apData_pdiag, DIAG_CHART_SPAN, 10);
    CommitCtrl(apData_pdiag, DIAG_CHART_PAUSE);
    Dispatch({RecordOnTheLine(1, 100, 100, 0)});
    const ChartState state = Chart();
    EXPECT_TRUE(state.paused);
    EXPECT_EQ(state.spanSeconds, 10);
    // Pausing stops only the view; the record is still stored in the chart.
    EXPECT_EQ(state.series[0].points, 1) << "a paused chart still takes every record";
    EXPECT_TRUE(state.series[0].visible);
    // Hiding the inputs hides series 4 onward, while the measured series stay visible.
    for (std::size_t i = 4; i < kDiagChartSeries; ++i) EXPECT_FALSE(state.series[i].visible) << i;
    // Puts the controls back to running, inputs shown and a 60-second span, and commits them, so
    // the chart is not left paused with inputs hidden.
    SetCtrlVal(apData_pdiag, DIAG_CHART_PAUSE, 0);
    SetCtrlVal(apData_pdiag, DIAG_SHOW_INPUTS, 1);
    SetCtrlVal(apData_pdiag, DIAG_CHART_SPAN, 60);
    CommitCtrl(apData_pdiag, DIAG_CHART_PAUSE);
}

TEST_F(DiagnosticsChart, SavesTheChartAsPng)
{
    Dispatch({RecordOnTheLine(1, 22750, 612, 0x01)});
    const fs::path png = dir_ / "chart.png";
    Press(DIAG_SAVE_CHART_IMAGE, png);
    EXPECT_TRUE(Logged("Saved the chart image to " + png.string()));
    // Bytes 1 to 3 of every PNG signature spell "PNG", so this checks that a real PNG file was
    // written.
    EXPECT_EQ(ReadText(png).substr(1, 3), "PNG");
}

}  // namespace
