// Control binding, the message log, and the conversions they use.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "model/mConfigure.h"
#include "panels/funCAN.h"
#include "panels/funUtility.h"
#include "tests/panels/panel_state.h"

namespace {

// ---- conversions ------------------------------------------------------------------------

TEST(WindowOhms, WindowBoundsGiveTheResistance)
{
    struct Case {
        int upper, lower, ohms;
    };
    // The cases fit R = 680·c / (255 − c), cut toward zero, where c is the real centre (upper +
    // lower) / 2 capped at 254. For example, 127 gives 86360 / 128 = 674.06, which is 674. A
    // centre of 100.5 gives 442 (a centre cut to 100 would give 438). 200 and 180 centre on 190,
    // which gives 1987. Any centre of 254 or more gives 680·254 = 172720.
    const Case cases[] = {
        {0, 0, 0},
        {127, 127, 674},
        {100, 101, 442},
        {200, 180, 1987},
        {254, 254, 172720},
        {255, 255, 172720},
        // Switch type 7 passes two 16-bit values; the centre is capped all the same.
        {60000, 60000, 172720},
    };
    for (const Case& c : cases) EXPECT_EQ(fUTI_WindowOhms(c.upper, c.lower), c.ohms) << c.upper << "," << c.lower;
}

TEST(HexParse, WholeTextOrNothing)
{
    struct Case {
        const char* text;
        std::int32_t value;
        const char* afterwards;  // the caller's text is upper-cased as far as it was read
    };
    // Any character that is not a hex digit, including a leading blank or the x of "0x", makes the
    // whole result 0. Letters read so far are upper-cased in place. Eight digits fill the 32 bits,
    // so "ffffffff" is -1, and a ninth digit pushes the first one out.
    const Case cases[] = {
        {"1a2", 418, "1A2"},
        {"ffff", 0xFFFF, "FFFF"},
        {"0x1A", 0, "0X1A"},
        {"12G", 0, "12G"},
        {" 1", 0, " 1"},
        {"", 0, ""},
        {"ffffffff", -1, "FFFFFFFF"},
        {"123456789", 0x23456789, "123456789"},  // high digits shift out
    };
    for (const Case& c : cases) {
        // The parse writes into its argument, so each case is copied into a writable buffer first.
        char text[16];
        std::strcpy(text, c.text);
        EXPECT_EQ(fUTI_GetH2L(text), c.value) << c.text;
        EXPECT_STREQ(text, c.afterwards) << c.text;
    }
    // A null pointer yields 0.
    EXPECT_EQ(fUTI_GetH2L(nullptr), 0);
}

// ---- message log ------------------------------------------------------------------------

using MessageLogTest = PanelTest;

TEST_F(MessageLogTest, NewestLineOnTop)
{
    // Each new line is inserted at the top of the log box.
    for (const char* text : {"first", "second", "third"}) fUTI_ShowMessage(text);
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"third", "second", "first"}));
}

TEST_F(MessageLogTest, FullBoxIsEmptiedBeforeTheNextLine)
{
    struct Case {
        int linesBefore;
        int linesAfter;
    };
    // The box holds at most 121 lines. At 120 the new line makes 121. At 121 the box is cleared
    // first, leaving only the new line.
    for (const Case c : {Case{120, 121}, Case{121, 1}}) {
        ClearLog();
        for (int i = 0; i < c.linesBefore; ++i) InsertTextBoxLine(apData_pmain, MAIN_MESSAGE_LOG, 0, "old");
        fUTI_ShowMessage("new");
        EXPECT_EQ(RawLogLines().size(), static_cast<std::size_t>(c.linesAfter)) << c.linesBefore;
        EXPECT_EQ(LogTexts().front(), "new");
    }
}

TEST_F(MessageLogTest, LineIsTimeStampBlankAndTextCutToTheBuffer)
{
    // Each line begins with a 24-hour "HH:MM:SS" stamp and one blank, 9 characters in all, before
    // the text.
    const std::regex stamp("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] ");
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"Open COM", "Open COM"},
        {"", ""},
        {std::string(400, 'x'), std::string(290, 'x')},  // 300-character buffer with its terminator
    };
    for (const Case& c : cases) {
        ClearLog();
        fUTI_ShowMessage(c.text);
        const std::string line = RawLogLines().front();
        EXPECT_TRUE(std::regex_match(line.substr(0, 9), stamp)) << line;
        EXPECT_EQ(line.substr(9), c.shown);
    }
}

// ---- record -> controls -> record -------------------------------------------------------

class BindingTest : public PanelTest {
protected:
    static void SetText(int control, const char* text) { SetCtrlVal(apData_pmain, control, text); }
    static std::string Text(int control) { return CtrlText(apData_pmain, control); }
    // The same feature bits the product naming reads: bit 6 opens the cruise fields and bit 4 the
    // limit fields.
    static constexpr std::uint8_t kCruise = 1 << 6;
    static constexpr std::uint8_t kLimit = 1 << 4;
};

// Shown to the nearest km/h, stored cut toward zero: every whole km/h comes back as itself,
// and a value no whole km/h gives is written back as it was while its text is unchanged.
TEST_F(BindingTest, SpeedsShownRoundedAndKeptExactWhileUnedited)
{
    struct Shown {
        const char* name;
        std::uint16_t units;
        const char* text;
    };
    // Speeds are stored at 227.5 units per km/h and shown rounded. 22749 is 99.996, shown as 100.
    // 22863 is 100.497, shown as 100. 22864 is 100.501, shown as 101. 65535 is 288.06, shown as
    // 288.
    const Shown shown[] = {
        {"101 km/h as stored", 22977, "101"},
        {"between whole km/h", 22749, "100"},
        {"just below a half", 22863, "100"},
        {"just above a half", 22864, "101"},
        {"largest", 65535, "288"},
    };
    for (const Shown& c : shown) {
        SCOPED_TRACE(c.name);
        objSPDLMT.features = kCruise | kLimit;
        objCAN.speedLimiterOn = 1;
        objCM.switchType = 0;
        objCM.cruiseSpeed1 = c.units;
        objSPDLMT.limitSpeedB = c.units;
        // Above 54600 units (240 km/h) the limit reads NO LIMIT, so only values up to that can
        // come back as they are; the others use 0.
        objSPDLMT.limitSpeed = c.units <= 54600 ? c.units : 0;
        fUTI_SetObj2Table();
        EXPECT_EQ(Text(MAIN_CRUISE_SPEED1), c.text);
        EXPECT_EQ(Text(MAIN_LIMIT_SPEED_B), c.text);
        // The records are overwritten with 1 before the store, so the store itself must write back
        // the exact units for each text that was not edited.
        objCM.cruiseSpeed1 = objSPDLMT.limitSpeedB = objSPDLMT.limitSpeed = 1;
        fUTI_SetTable2Obj();
        EXPECT_EQ(objCM.cruiseSpeed1, c.units);
        EXPECT_EQ(objSPDLMT.limitSpeedB, c.units);
        EXPECT_EQ(objSPDLMT.limitSpeed, c.units <= 54600 ? c.units : 0);
    }
    // Every whole km/h a field can hold survives the store and the display.
    for (int kmh = 0; kmh <= 288; ++kmh) {
        SetText(MAIN_CRUISE_SPEED1, std::to_string(kmh).c_str());
        fUTI_SetTable2Obj();
        fUTI_SetObj2Table();
        ASSERT_EQ(Text(MAIN_CRUISE_SPEED1), std::to_string(kmh));
    }

    // A changed text is converted, even to the speed shown before.
    objCM.cruiseSpeed1 = 22749;
    fUTI_SetObj2Table();
    // "100.0" differs from the shown "100", so it counts as edited and is converted to 22750,
    // replacing the 22749 it displayed.
    SetText(MAIN_CRUISE_SPEED1, "100.0");
    fUTI_SetTable2Obj();
    EXPECT_EQ(objCM.cruiseSpeed1, 22750);

    struct Case {
        const char* entered;
        std::uint16_t stored;
    };
    // 99.9 × 227.5 is 22727.25 and is cut to 22727. A leading blank is accepted, so " 50" gives
    // 11375. Text that is not a number, or "1e400", which is too large to be finite, stores 0.
    const Case cases[] = {
        {"101", 22977},                                  // 22977.5
        {"300", 2714},                                   // 68250 wraps at 65536
        {"99.9", 22727}, {" 50", 11375}, {"-1", 65309},  // -227.5 cut to -227, then wrapped
        {"abc", 0},      {"1e400", 0},                   // no finite value to store
    };
    for (const Case& c : cases) {
        SetText(MAIN_CRUISE_SPEED1, c.entered);
        fUTI_SetTable2Obj();
        EXPECT_EQ(objCM.cruiseSpeed1, c.stored) << c.entered;
    }
}

TEST_F(BindingTest, WholeNumbersWrapToTheFieldWidth)
{
    struct Case {
        int control;
        const char* entered;
        unsigned stored;
        unsigned (*field)();
    };
    // Each case reads its field back through a plain function pointer, so the lambdas capture
    // nothing.
    const auto byte2 = [] { return unsigned{objPPM.ppmByte2}; };
    const auto word = [] { return unsigned{objPPM.ppmWord}; };
    const auto byte4 = [] { return unsigned{objPPM.ppmByte4}; };
    // The parse takes leading digits, so "12abc" gives 12, while text that starts with a letter
    // gives 0. The result keeps only the field's width: 300 − 256 = 44, -1 becomes 255, and 70000
    // − 65536 = 4464.
    const Case cases[] = {
        {MAIN_PPM_BYTE2, "300", 44, byte2},
        {MAIN_PPM_BYTE2, "-1", 255, byte2},
        {MAIN_PPM_BYTE2, "12abc", 12, byte2},
        {MAIN_PPM_BYTE2, "x12", 0, byte2},
        {MAIN_PPM_BYTE2, "  +7", 7, byte2},
        {MAIN_PPM_WORD, "70000", 4464, word},
        {MAIN_PPM_WORD, "99999999999", 59391, word},  // eleven digits: no overflow in the parse
        // Four bits of byte 4: the parse AND 15; the ring and switch bits above stay.
        {MAIN_PPM4_LO, "17", 0xF1, byte4},
    };
    for (const Case& c : cases) {
        // Each case starts from controls refreshed from the record, so the entered text is the
        // only edit.
        fUTI_SetObj2Table();
        SetCtrlVal(apData_pmain, MAIN_PPM4_MID, 7);
        // The 7 in MAIN_PPM4_MID and the set brake override supply the bits above the low four of
        // byte 4, which is why 17 & 15 = 1 stores as 0xF1.
        SetCtrlVal(apData_pmain, MAIN_BRAKE_OVERRIDE, 1);
        SetText(c.control, c.entered);
        fUTI_SetTable2Obj();
        EXPECT_EQ(c.field(), c.stored) << c.entered;
    }
}

TEST_F(BindingTest, OnlyWindowFourUpperTakesARealNumber)
{
    fUTI_SetObj2Table();
    for (int control : {MAIN_WINDOW1_UPPER, MAIN_WINDOW1_LOWER, MAIN_WINDOW4_UPPER, MAIN_WINDOW4_LOWER})
        SetText(control, "2e2");
    // The integer windows read "2e2" only up to the e, so they store 2. Window 4 upper parses a
    // real number and stores 200. The windows occupy switchWindow in upper/lower pairs: window 1
    // is at 0 and 1, window 4 at 6 and 7.
    fUTI_SetTable2Obj();
    EXPECT_EQ(objCM.switchWindow[0], 2);
    EXPECT_EQ(objCM.switchWindow[1], 2);
    EXPECT_EQ(objCM.switchWindow[6], 200);
    EXPECT_EQ(objCM.switchWindow[7], 2);
}

TEST_F(BindingTest, SpeedLimitShownFromTheRecord)
{
    struct Case {
        const char* name;
        std::uint16_t limitSpeed;
        bool limiterOn;
        const char* shown;
        int noFixedLimit;
        int noFixedLimitDimmed;
        std::uint16_t recordAfter;
    };
    // 54600 is exactly 240 km/h and is shown as a number. One unit more reads NO LIMIT and ticks
    // the no-fixed-limit box. With the limiter off the box is also dimmed. The display never
    // changes limitSpeed.
    const Case cases[] = {
        {"240 km/h is a limit", 54600, true, "240", 0, 0, 54600},
        {"above 240 km/h", 54601, true, "NO LIMIT", 1, 0, 54601},
        // The panel shows no fixed limit; the record keeps what the controller holds.
        {"limiter off", 22750, false, "NO LIMIT", 1, 1, 22750},
    };
    for (const Case& c : cases) {
        objSPDLMT.features = kLimit;
        objSPDLMT.limitSpeed = c.limitSpeed;
        objCAN.speedLimiterOn = c.limiterOn;
        fUTI_SetObj2Table();
        EXPECT_EQ(Text(MAIN_LIMIT_SPEED), c.shown) << c.name;
        EXPECT_EQ(Dimmed(apData_pmain, MAIN_LIMIT_SPEED), c.noFixedLimit) << c.name;
        EXPECT_EQ(Value(apData_pmain, MAIN_NO_FIXED_LIMIT), c.noFixedLimit) << c.name;
        EXPECT_EQ(Dimmed(apData_pmain, MAIN_NO_FIXED_LIMIT), c.noFixedLimitDimmed) << c.name;
        EXPECT_EQ(Value(apData_pmain, MAIN_SPEED_LIMITER), c.limiterOn ? 1 : 0) << c.name;
        EXPECT_EQ(objSPDLMT.limitSpeed, c.recordAfter) << c.name;
    }
}

// With the limiter off the store writes no fixed limit, whatever the limit feature.
TEST_F(BindingTest, LimiterOffStoresNoFixedLimit)
{
    for (const std::uint8_t features : {std::uint8_t{0}, kLimit}) {
        SCOPED_TRACE(int{features});
        objSPDLMT.features = features;
        objCAN.speedLimiterOn = 0;
        objSPDLMT.limitSpeed = 22750;
        // The display leaves 22750 in the record. Only the store writes 65000, the no-fixed-limit
        // value.
        fUTI_SetObj2Table();
        EXPECT_EQ(objSPDLMT.limitSpeed, 22750);
        fUTI_SetTable2Obj();
        EXPECT_EQ(objSPDLMT.limitSpeed, 65000);
    }
}

TEST_F(BindingTest, NoFixedLimitStoresNoLimitWhateverTheField)
{
    objSPDLMT.features = kLimit;
    objCAN.speedLimiterOn = 1;
    objSPDLMT.limitSpeed = 22750;
    fUTI_SetObj2Table();
    SetCtrlVal(apData_pmain, MAIN_NO_FIXED_LIMIT, 1);
    fUTI_SetTable2Obj();
    // With the box ticked the store writes 65000 whatever the speed text says. Once the box is
    // cleared, "80" is converted to 80 × 227.5 = 18200.
    EXPECT_EQ(objSPDLMT.limitSpeed, 65000);
    SetCtrlVal(apData_pmain, MAIN_NO_FIXED_LIMIT, 0);
    SetText(MAIN_LIMIT_SPEED, "80");
    fUTI_SetTable2Obj();
    EXPECT_EQ(objSPDLMT.limitSpeed, 18200);
}

// Each gate keeps its own fields and nothing else; the CAN-mode ring, the limiter and the
// RPM switch are stored whatever the gates.
TEST_F(BindingTest, FeatureGatesKeepTheirFields)
{
    struct Case {
        const char* name;
        std::uint8_t features;
        std::uint8_t canPresent;
        bool cruiseStored, limitStored, canStored;
    };
    // The cruise bit gates the three cruise speeds and the limit bit gates limits B, C and D. CAN
    // presence gates every CAN field, including the ID, the enables, the choice and canMode.
    const Case cases[] = {
        {"all gates open", kCruise | kLimit, 1, true, true, true},
        {"cruise clear", kLimit, 1, false, true, true},
        {"limit clear", kCruise, 1, true, false, true},
        {"CAN absent", kCruise | kLimit, 0, true, true, false},
    };
    for (const Case& c : cases) {
        objPedal = {};
        objCM = {};
        objSPDLMT = {};
        objCAN = {};
        objCAN.speedLimiterOn = 1;
        objSPDLMT.features = c.features;
        objCAN.canPresent = c.canPresent;
        fUTI_SetObj2Table();
        for (int control : {MAIN_CRUISE_SPEED1, MAIN_CRUISE_SPEED2, MAIN_CRUISE_SPEED3, MAIN_LIMIT_SPEED,
                            MAIN_LIMIT_SPEED_B, MAIN_LIMIT_SPEED_C, MAIN_LIMIT_SPEED_D})
            SetText(control, "100");
        SetCtrlVal(apData_pmain, MAIN_NO_FIXED_LIMIT, 0);
        // The ID is read as hex, so "abc" stores 0xABC. MAIN_CAN3_ENABLE is bit 2 of canSignalOn
        // (0b0100), and the "1" here is the expected canMode of 1.
        SetText(MAIN_CAN1_ID, "abc");
        SetText(MAIN_CAN4_RES, "9");
        SetText(MAIN_CAN_FLAG0, "1");
        SetCtrlVal(apData_pmain, MAIN_CAN_CHOICE, 2);
        SetCtrlVal(apData_pmain, MAIN_CAN3_ENABLE, 1);
        // On ring B, item 4 stands for both mode bits set, so canModeSel is stored as 3 whatever
        // the gates.
        SetCtrlVal(apData_pmain, MAIN_CAN_MODE, 4);
        SetCtrlVal(apData_pmain, MAIN_SPEED_LIMITER, 0);
        SetCtrlVal(apData_pmain, MAIN_RPM_SAFETY, 1);
        fUTI_SetTable2Obj();

        // The zeroed record shows 0 km/h; 100 km/h is 22750.
        const std::uint16_t cruise = c.cruiseStored ? 22750 : 0;
        const std::uint16_t limit = c.limitStored ? 22750 : 0;
        EXPECT_EQ((std::array{objCM.cruiseSpeed1, objCM.cruiseSpeed2, objCM.cruiseSpeed3}),
                  (std::array{cruise, cruise, cruise}))
            << c.name;
        EXPECT_EQ((std::array{objSPDLMT.limitSpeedB, objSPDLMT.limitSpeedC, objPedal.limitSpeedD}),
                  (std::array{limit, limit, limit}))
            << c.name;
        // The limiter was switched off: no fixed limit, whatever the gate.
        EXPECT_EQ(objSPDLMT.limitSpeed, 65000) << c.name;
        EXPECT_EQ(objCAN.canSignal[0].idHigh, c.canStored ? 0xABC : 0) << c.name;
        EXPECT_EQ(objCAN.canSignal[3].res, c.canStored ? 9 : 0) << c.name;
        EXPECT_EQ(objCAN.canMode, c.canStored ? 1 : 0) << c.name;
        EXPECT_EQ(objCAN.canChoice, c.canStored ? 2 : 0) << c.name;
        EXPECT_EQ(objCAN.canSignalOn, c.canStored ? 0b0100 : 0) << c.name;
        EXPECT_EQ(objCAN.speedLimiterOn, 0) << c.name;
        EXPECT_EQ(objCAN.canModeSel, 3) << c.name;
        EXPECT_EQ(objCAN.rpmSafety, 1) << c.name;
    }
}

TEST_F(BindingTest, SwitchTypeSevenCarriesTheOnOff2Window)
{
    objSPDLMT.features = 0;  // the window is stored even without the cruise feature
    objCM.switchType = 7;
    // Under type 7, cruiseSpeed2 and cruiseSpeed3 hold the raw upper and lower bounds of the
    // ON/OFF2 window, not speeds. They are shown in the ON/OFF2 fields, and speed 3 shows the
    // window's resistance, where 127 and 127 give 674. Speed 2 keeps its typed "55".
    objCM.cruiseSpeed2 = 127;
    objCM.cruiseSpeed3 = 127;
    SetText(MAIN_CRUISE_SPEED2, "55");
    fUTI_SetObj2Table();
    EXPECT_EQ(Text(MAIN_CRUISE_SPEED3), "674");
    EXPECT_EQ(Text(MAIN_ONOFF2_UPPER), "127");
    EXPECT_EQ(Text(MAIN_ONOFF2_LOWER), "127");
    EXPECT_EQ(Text(MAIN_CRUISE_SPEED2), "55");

    SetText(MAIN_ONOFF2_UPPER, "200");
    SetText(MAIN_ONOFF2_LOWER, "180.9");
    // The bounds are stored as whole numbers cut toward zero, so "180.9" becomes 180.
    fUTI_SetTable2Obj();
    EXPECT_EQ(objCM.cruiseSpeed2, 200);
    EXPECT_EQ(objCM.cruiseSpeed3, 180);

    // Any other type: speeds on display, and the ON/OFF2 fields are not touched.
    objSPDLMT.features = kCruise;
    objCM.switchType = 6;
    objCM.cruiseSpeed2 = 22750;
    objCM.cruiseSpeed3 = 45500;
    // Type 6 shows both fields as speeds: 22750 is 100 km/h and 45500 is 200. The ON/OFF2 controls
    // keep their text, and an unedited store gives the units back unchanged.
    fUTI_SetObj2Table();
    EXPECT_EQ(Text(MAIN_CRUISE_SPEED2), "100");
    EXPECT_EQ(Text(MAIN_CRUISE_SPEED3), "200");
    EXPECT_EQ(Text(MAIN_ONOFF2_LOWER), "180.9");
    fUTI_SetTable2Obj();
    EXPECT_EQ(objCM.cruiseSpeed2, 22750);
    EXPECT_EQ(objCM.cruiseSpeed3, 45500);
}

TEST_F(BindingTest, RingMapsBothWays)
{
    struct ModeCase {
        unsigned bits;  // cmMode56 (bit 5 low) or canModeSel (bit 6 low)
        int ringA, ringB;
    };
    // Each row pairs one bit pattern with the index of ring A (cmMode56) and of ring B
    // (canModeSel). For example, 0b01 shows ring A at item 1 and ring B at item 3.
    const ModeCase shown[] = {{0b11, 0, 4}, {0b01, 1, 3}, {0b10, 2, 2}, {0b00, 3, 1}};
    for (const ModeCase& c : shown) {
        objCM.cmMode56 = c.bits & 3;
        objCAN.canModeSel = c.bits & 3;
        fUTI_SetObj2Table();
        EXPECT_EQ(Value(apData_pmain, MAIN_CM_MODE), c.ringA) << c.bits;
        EXPECT_EQ(Value(apData_pmain, MAIN_CAN_MODE), c.ringB) << c.bits;
        // The fields are set to the complement before the store, so every bit must come from the
        // ring.
        objCM.cmMode56 = ~c.bits & 3;
        objCAN.canModeSel = ~c.bits & 3;
        fUTI_SetTable2Obj();
        EXPECT_EQ(objCM.cmMode56, c.bits) << c.bits;
        EXPECT_EQ(objCAN.canModeSel, c.bits) << c.bits;
    }

    // Out of range: ring A keeps both bits, ring B sets both.
    for (int outside : {-1, 5, 9}) {
        objCM.cmMode56 = 0b10;
        objCAN.canModeSel = 0b10;
        SetCtrlVal(apData_pmain, MAIN_CM_MODE, outside);
        SetCtrlVal(apData_pmain, MAIN_CAN_MODE, outside);
        fUTI_SetTable2Obj();
        EXPECT_EQ(objCM.cmMode56, 0b10) << outside;
        EXPECT_EQ(objCAN.canModeSel, 0b11) << outside;
    }
}

TEST_F(BindingTest, ComPortShownOnlyWhileThePortIsClosed)
{
    RS232Data.isOpen = 0;
    RS232Data.port = 3;
    fUTI_SetObj2Table();
    // The selector follows RS232Data.port only while the port is closed, so an open port cannot
    // move it from 3 to 5.
    EXPECT_EQ(Value(apData_pmain, MAIN_COM_PORT), 3);
    RS232Data.isOpen = 1;
    RS232Data.port = 5;
    fUTI_SetObj2Table();
    EXPECT_EQ(Value(apData_pmain, MAIN_COM_PORT), 3);
    fUTI_SetTable2Obj();  // the store always takes the selector
    EXPECT_EQ(RS232Data.port, 3);
}

TEST_F(BindingTest, ByteOneBitThreeIsShownOffAndStoredAlone)
{
    // Bit 3 (0x08) of cmByte1 is always shown cleared, so a store right after a display clears it:
    // 0xFF becomes 0xF7. Ticking the box then sets only that bit again.
    objCM.cmByte1 = 0xFF;
    fUTI_SetObj2Table();
    EXPECT_EQ(Value(apData_pmain, MAIN_CM_BYTE1_BIT3), 0);
    fUTI_SetTable2Obj();
    EXPECT_EQ(objCM.cmByte1, 0xF7);
    SetCtrlVal(apData_pmain, MAIN_CM_BYTE1_BIT3, 1);
    fUTI_SetTable2Obj();
    EXPECT_EQ(objCM.cmByte1, 0xFF);
}

// ---- comparing images -------------------------------------------------------------------

// One function names the differences of two images for the change list and the compare
// popup: each field in its control's terms, and the bits no control carries by their byte.
TEST_F(BindingTest, CompareImagesNamesEachDifferingField)
{
    std::vector<std::uint8_t> base(kImageAreaSize, 0);
    // The speeds are stored big-endian. 0x59C1 is 22977, shown as 101 km/h. 0x4FFB is 20475, which
    // is 90 × 227.5.
    base[22] = 0x59, base[23] = 0xC1;  // cruise speed 1: 22977, 101 km/h
    base[37] = 0x4F, base[38] = 0xFB;  // limit: 20475, 90 km/h
    base[44] = 0x20;                   // limiter on
    const auto with = [&base](std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
        std::vector<std::uint8_t> image = base;
        for (const auto& [at, value] : bytes) image[static_cast<std::size_t>(at)] = value;
        return image;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> after;
        int size;
        std::vector<std::string> lines;  // "LABEL: BEFORE -> AFTER"
    };
    // Two unit counts that round to the same km/h are told apart by the raw units in brackets.
    // 0xFDE8 is 65000, which reads NO LIMIT. In byte 21, bit 3 is reported through its control and
    // the whole byte is reported again for the bit no control carries. Byte 84 is the high byte of
    // Ext word 4, so 0x01 reads 256. The old layout ends before byte 84, and a size of 40 is no
    // image size, so both give no lines.
    const Case cases[] = {
        {"the same", base, kImageNewSize, {}},
        {"a speed, one step", with({{22, 0x5A}, {23, 0xA5}}), kImageNewSize, {"Cruise 1 (km/hr): 101 -> 102"}},
        {"shown alike", with({{23, 0xC2}}), kImageNewSize, {"Cruise 1 (km/hr): 101 (22977) -> 101 (22978)"}},
        {"no fixed limit", with({{37, 0xFD}, {38, 0xE8}}), kImageNewSize, {"Speed limit (km/hr): 90 -> NO LIMIT"}},
        {"a flag and a carried bit",
         with({{21, 0x09}}),
         kImageNewSize,
         {"CM byte 1 bit 3: 0 -> 1", "Byte 21 (no control): 0x00 -> 0x09"}},
        {"a byte no control shows", with({{9, 0x5A}}), kImageNewSize, {"Byte 9 (no control): 0x00 -> 0x5A"}},
        {"the new layout's own field", with({{84, 0x01}}), kImageNewSize, {"Ext word 4: 0 -> 256"}},
        {"the old layout ends before it", with({{84, 0x01}}), kImageOldSize, {}},
        {"a CAN identifier", with({{45, 0x18}, {46, 0xFE}}), kImageNewSize, {"Signal 1 ID high: 0 -> 18fe"}},
        {"not an image size", with({{9, 0x5A}}), 40, {}},
    };
    // The records are marked and captured first, so the check after each case shows that the
    // comparison never writes into objCM.
    objCM.cruiseSpeed1 = 4321;
    const ConfigRecords records = CFG_Current();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        for (const FieldChange& f : fUTI_CompareImages(base.data(), c.after.data(), c.size))
            lines.push_back(f.label + ": " + f.before + " -> " + f.after);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(std::memcmp(&objCM, &records.cm, sizeof objCM), 0) << "the records are left as they were";
    }
}

// The bytes of every record the binding touches.
std::vector<unsigned char> Snapshot()
{
    // Collects the raw bytes of all six records, in a fixed order, for a byte-for-byte comparison.
    std::vector<unsigned char> bytes;
    const auto add = [&bytes](const auto& record) {
        const auto* p = reinterpret_cast<const unsigned char*>(&record);
        bytes.insert(bytes.end(), p, p + sizeof record);
    };
    add(objPedal);
    add(objPPM);
    add(objCM);
    add(objSPDLMT);
    add(objCAN);
    add(objEXT);
    return bytes;
}

// A display and a store with nothing edited in between give back the same records: every
// bit no control carries survives, and every carried value survives its conversion.
TEST_F(BindingTest, DisplayThenStoreKeepsTheRecords)
{
    // Four fill patterns, so every bit of every record is tried both set and cleared through the
    // display and the store.
    for (std::uint8_t fill : {0x00, 0x5A, 0xA5, 0xFF}) {
        std::memset(&objPedal, fill, sizeof objPedal);
        std::memset(&objPPM, fill, sizeof objPPM);
        std::memset(&objCM, fill, sizeof objCM);
        std::memset(&objSPDLMT, fill, sizeof objSPDLMT);
        std::memset(&objCAN, fill, sizeof objCAN);
        std::memset(&objEXT, fill, sizeof objEXT);
        // Values that the panel shows exactly: whole km/h, the limiter on, and the feature
        // gates open so every field is stored.
        objSPDLMT.features |= kCruise | kLimit;
        objCAN.speedLimiterOn = 1;
        objCAN.canPresent |= 1;
        objCM.cmByte1 &= ~0x08;  // always shown off
        objCM.switchType = 6;
        objCM.cruiseSpeed1 = objCM.cruiseSpeed2 = objCM.cruiseSpeed3 = 22750;
        objSPDLMT.limitSpeedB = objSPDLMT.limitSpeedC = objPedal.limitSpeedD = 45500;
        // The fill's low bit picks between 65000 (no fixed limit) and 18200 (80 km/h). Both are
        // values the panel shows exactly.
        objSPDLMT.limitSpeed = fill & 1 ? 65000 : 18200;

        const auto before = Snapshot();
        fUTI_SetObj2Table();
        // The CAN-table controls are filled as well, since the store reads them back into objCAN.
        fUTI_SetObj2CANTable();
        fUTI_SetTable2Obj();
        EXPECT_EQ(Snapshot(), before) << int{fill};
    }
}

// The comparison names a field as the panel labels its control, so that a change line, a
// Compare popup and the panel speak alike.
TEST_F(BindingTest, FieldLabelsAreThePanelsLabels)
{
    struct Case {
        int panel;
        int control;
        FieldId field;
    };
    const int resistor = PageHandle(kResistorSwitchPage);
    const int digital = PageHandle(kDigitalSwitchPage);
    // Each control is paired with the field the comparison names after it. The pairs span the main
    // panel and the resistor and digital switch pages.
    const Case cases[] = {
        {apData_pmain, MAIN_CRUISE_SPEED1, FieldId::Cruise1},   {apData_pmain, MAIN_CRUISE_SPEED2, FieldId::Cruise2},
        {apData_pmain, MAIN_LIMIT_SPEED, FieldId::Limit},       {apData_pmain, MAIN_LIMIT_SPEED_B, FieldId::LimitB},
        {apData_pmain, MAIN_LIMIT_SPEED_C, FieldId::LimitC},    {apData_pmain, MAIN_LIMIT_SPEED_D, FieldId::LimitD},
        {apData_pmain, MAIN_SPEED_LIMITER, FieldId::SpeedLimiter}, {apData_pmain, MAIN_RPM_SAFETY, FieldId::RpmSafety},
        {apData_pmain, MAIN_BRAKE_OVERRIDE, FieldId::BrakeOverride}, {apData_pmain, MAIN_LAC_TYPE, FieldId::SwitchInput},
        {apData_pmain, MAIN_PEDAL_P10, FieldId::P10},           {apData_pmain, MAIN_PEDAL_P31, FieldId::P31},
        {apData_pmain, MAIN_EXT_WORD4, FieldId::ExtWord4},      {apData_pmain, MAIN_PPM_WORD, FieldId::PpmWord},
        {apData_pmain, MAIN_PPM3_HI, FieldId::Ppm3High},        {apData_pmain, MAIN_PPM4_MID, FieldId::Ppm4Mid},
        {apData_pmain, MAIN_CM_MODE, FieldId::CmMode},          {apData_pmain, MAIN_CAN_MODE, FieldId::CanMode},
        {apData_pmain, MAIN_CAN_CHOICE, FieldId::CanChoice},    {apData_pmain, MAIN_CAN_FLAG0, FieldId::CanBitOrder},
        {apData_pmain, MAIN_CAN2_ENABLE, FieldId::Can2Enable},  {apData_pmain, MAIN_CM_BYTE1_BIT3, FieldId::CmByte1Bit3},
        {apData_pmain, MAIN_WINDOW3_UPPER, FieldId::Window3Upper}, {apData_pmain, MAIN_ONOFF2_UPPER, FieldId::OnOff2Upper},
        {resistor, RESSW_TYPE, FieldId::SwitchType},            {digital, DIGSW_FEATURE5, FieldId::DigitalOption2},
    };
    for (const Case& c : cases) {
        std::string label;
        // The control's label text must equal the field's label exactly.
        GetCtrlAttribute(c.panel, c.control, ATTR_LABEL_TEXT, label);
        EXPECT_EQ(CFG_Field(c.field).label, label);
    }
    // A switch type reads as its ring item does.
    for (int type = 0; type < 8; ++type) {
        std::string item;
        ASSERT_EQ(GetLabelFromIndex(resistor, RESSW_TYPE, type, item), 0);
        EXPECT_EQ(CFG_FieldText(CFG_Field(FieldId::SwitchType), static_cast<unsigned>(type)), item);
    }
}

}  // namespace
