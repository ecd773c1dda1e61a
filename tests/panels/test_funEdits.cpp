// What the main panel shows of the operator's entries: the entry rules of the fields, the
// corrections to the entry limits (logged and marked), the fields that differ from the
// controller (marked, with its value and a revert), and Undo and Redo.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/config.h"
#include "panels/funEdits.h"
#include "panels/funUtility.h"
#include "tests/panels/panel_state.h"
#include "tests/support/controller_frames.h"
#include "tests/support/pty_pair.h"
#include "toolkit/controls.h"
#include "toolkit/registry.h"
#include "toolkit/userint.h"

namespace {

using Texts = std::vector<std::string>;

// Bits of spdlmt.features; SampleConfig sets both, so the features byte is 16 | 64 = 80.
constexpr std::uint8_t kLimitFeature = 1 << 4;
constexpr std::uint8_t kCruiseFeature = 1 << 6;
// Raw speed units per km/h, so 50 km/h is stored as 50 * 227.5 = 11375; the cast to uint16_t drops
// any fraction, as with 227.5 * 1.
constexpr double kUnitsPerKmh = 227.5;

// A configuration with both features, the limiter on and plain speeds.
Config SampleConfig()
{
    Config c;
    c.spdlmt.features = kCruiseFeature | kLimitFeature;
    c.can.speedLimiterOn = 1;
    c.cm.cruiseSpeed1 = static_cast<std::uint16_t>(50 * kUnitsPerKmh);
    c.cm.cruiseSpeed2 = static_cast<std::uint16_t>(80 * kUnitsPerKmh);
    c.cm.cruiseSpeed3 = static_cast<std::uint16_t>(100 * kUnitsPerKmh);
    c.spdlmt.limitSpeed = static_cast<std::uint16_t>(90 * kUnitsPerKmh);
    c.spdlmt.limitSpeedB = static_cast<std::uint16_t>(60 * kUnitsPerKmh);
    c.spdlmt.limitSpeedC = static_cast<std::uint16_t>(70 * kUnitsPerKmh);
    c.pedal.limitSpeedD = static_cast<std::uint16_t>(110 * kUnitsPerKmh);
    c.cm.cmByte0 = 6 << 2;  // custom resistor ladder
    return c;
}

// Main-panel fixture: every test starts with SampleConfig on display and an empty log, so the
// marks and log lines it checks come only from its own entries.
class PanelEditsTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Showing a configuration removes the corrected marks and starts a fresh undo history;
        // ClearLog follows so any lines the display writes are not counted.
        fUTI_ShowConfig(SampleConfig());
        ClearLog();
    }
    static std::string Text(int control) { return CtrlText(apData_pmain, control); }
    // Starts at -1, not 0, so a read that fills nothing cannot pass as a field with no marks.
    static int Marks(int control)
    {
        int marks = -1;
        GetCtrlAttribute(apData_pmain, control, ATTR_MARKS, marks);
        return marks;
    }
    // Typed or pasted, then completed as Return does.
    static void Enter(int control, const std::string& text)
    {
        // EnterCtrlText alone is still uncommitted typing: it drops a corrected mark, and Undo
        // discards it before any committed step.
        EnterCtrlText(apData_pmain, control, text);
        CommitCtrl(apData_pmain, control);
    }
};

// Each case starts from SampleConfig, enters one value with a commit, then checks the shown text,
// the log and the corrected mark. It then commits a second field and types into the first without
// committing, to see when the mark comes off.
TEST_F(PanelEditsTest, CorrectionsAreLoggedAndMarkedUntilTheFieldsNextEdit)
{
    struct Case {
        const char* name;
        int control;
        const char* entered;
        const char* shown;
        const char* logged;  // "" for no line and no mark
    };
    // Cruise fields run from 40 to 240 km/h and the main limit starts at 35. A value out of range
    // goes to the nearer end, and unparsable text goes to the lowest value. A leading number
    // followed by other text keeps that number, and a fraction is cut without a log line.
    const Case cases[] = {
        {"in range", MAIN_CRUISE_SPEED1, "55", "55", ""},
        {"above", MAIN_CRUISE_SPEED1, "999", "240", "Cruise 1 (km/hr): 999 is above the highest value 240; set to 240"},
        {"below", MAIN_CRUISE_SPEED2, "10", "40", "Cruise 2 (km/hr): 10 is below the lowest value 40; set to 40"},
        {"not a number", MAIN_CRUISE_SPEED3, "abc", "40", "Cruise 3 (km/hr): \"abc\" is not a number; set to 40"},
        {"empty", MAIN_LIMIT_SPEED_B, "", "40", "Limit B (km/hr): \"\" is not a number; set to 40"},
        {"a number with junk behind it", MAIN_LIMIT_SPEED_C, "75km", "75",
         "Limit C (km/hr): \"75km\" is not a number; set to 75"},
        {"the limit's own lowest", MAIN_LIMIT_SPEED, "20", "35",
         "Speed limit (km/hr): 20 is below the lowest value 35; set to 35"},
        {"fraction cut, not reported", MAIN_LIMIT_SPEED_D, "100.9", "100", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared on every pass so each case sees only its own line.
        ClearLog();
        Enter(c.control, c.entered);
        EXPECT_EQ(Text(c.control), c.shown);
        const bool corrected = *c.logged != '\0';
        // A corrected entry logs exactly one line and sets VAL_MARK_CORRECTED; an accepted entry
        // logs nothing and leaves the bit clear.
        EXPECT_EQ(LogTexts(), corrected ? Texts{c.logged} : Texts{});
        EXPECT_EQ((Marks(c.control) & VAL_MARK_CORRECTED) != 0, corrected);

        // Committing another field leaves the mark; the field's own next edit takes it off.
        Enter(MAIN_CRUISE_SPEED1 == c.control ? MAIN_CRUISE_SPEED2 : MAIN_CRUISE_SPEED1, "60");
        // The other field is committed with 60, inside its limits, so it adds no correction of its
        // own; cruise 2 is used when the case is cruise 1.
        EXPECT_EQ((Marks(c.control) & VAL_MARK_CORRECTED) != 0, corrected);
        // Typing without a commit is enough to take the corrected mark off.
        EnterCtrlText(apData_pmain, c.control, "6");
        EXPECT_EQ(Marks(c.control) & VAL_MARK_CORRECTED, 0);
        // Restores every field and drops the marks so the next case starts as SetUp left it.
        fUTI_ShowConfig(SampleConfig());
    }
}

TEST_F(PanelEditsTest, ADisplayTakesTheCorrectedMarksAway)
{
    // 999 is above the 240 ceiling, so the field is corrected and marked.
    Enter(MAIN_CRUISE_SPEED1, "999");
    ASSERT_NE(Marks(MAIN_CRUISE_SPEED1) & VAL_MARK_CORRECTED, 0);
    fUTI_ShowConfig(SampleConfig());
    // Compares the whole mark set, not only the corrected bit, so after a display this field has
    // no mark at all.
    EXPECT_EQ(Marks(MAIN_CRUISE_SPEED1), 0);
}

TEST_F(PanelEditsTest, FieldsRefuseTypedCharactersThatAreNoPartOfTheirNumbers)
{
    struct Case {
        const char* name;
        int control;
        const char* before;
        const char* typed;
        const char* after;
    };
    // Each field filters keystrokes by the kind of number it holds. A refused key is dropped and
    // the accepted keys around it join up, so typing 5a5x gives 55, and 0x 1g gives 01 in a CAN
    // ID.
    const Case cases[] = {
        {"km/h refuses letters", MAIN_CRUISE_SPEED1, "", "5a5x", "55"},
        {"km/h takes a fraction", MAIN_CRUISE_SPEED1, "", "55.5", "55.5"},
        {"byte refuses a point", MAIN_PPM_BYTE2, "", "1.2", "12"},
        {"CAN ID takes hex digits", MAIN_CAN1_ID, "", "1aF9", "1aF9"},
        {"CAN ID refuses 0x and blanks", MAIN_CAN1_ID2, "", "0x 1g", "01"},
        {"window 4 upper takes an exponent", MAIN_WINDOW4_UPPER, "", "2e2", "2e2"},
        {"window 1 upper does not", MAIN_WINDOW1_UPPER, "", "2e2", "22"},
        {"NO LIMIT can still be cleared", MAIN_LIMIT_SPEED, "NO LIMIT", "\b\b\b\b\b\b\b\b90", "90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetCtrlVal goes around the key filter, which is how NO LIMIT, which is not a number,
        // gets into the limit field.
        SetCtrlVal(apData_pmain, c.control, c.before);
        EXPECT_EQ(Text(c.control), c.before) << "the program's own text is never refused";
        const UiControl* ui = FindUiControl(apData_pmain, c.control);
        ASSERT_NE(ui, nullptr);
        auto* edit = static_cast<QLineEdit*>(ui->widget);
        // Qt delivers no key events to a disabled widget, so the edit is enabled before typing.
        edit->setEnabled(true);
        // The cursor goes to the end so each key appends and each backspace removes the last
        // character; the eight backspaces remove all eight characters of NO LIMIT.
        edit->setCursorPosition(static_cast<int>(edit->text().size()));
        // A backspace marker becomes a Backspace key press; every other character is clicked on
        // its own so each one passes through the filter.
        for (const char ch : std::string(c.typed)) {
            if (ch == '\b')
                QTest::keyClick(edit, Qt::Key_Backspace);
            else
                QTest::keyClicks(edit, QString(QChar(ch)));
        }
        EXPECT_EQ(edit->text().toStdString(), c.after);
    }
}

// Adds a serial link, so the panel holds a configuration read from the controller and compares
// each field against it.
class ControllerMarksTest : public PanelEditsTest {
protected:
    void SetUp() override
    {
        PanelEditsTest::SetUp();
        ASSERT_TRUE(pty_.ok());
        // The pseudo-terminal's device goes into KESTA_COM7 before port 7 is opened; the test
        // stops here if the port did not open.
        setenv("KESTA_COM7", pty_.device.c_str(), 1);
        RS232Data.port = 7;
        RS232_Open();
        ASSERT_EQ(RS232Data.isOpen, 1);
        MSGData.swVersion = 18;
    }
    void TearDown() override
    {
        // The port is closed before its variable is removed; ResetConnection then clears the link
        // state for the next test.
        RS232_Close();
        unsetenv("KESTA_COM7");
        ResetConnection();
    }
    // The controller answers a read with value.
    static void ReadFromController(const Config& value)
    {
        // The configuration is encoded into a buffer of the full area size with the New layout,
        // then cut to kImageNewSize before it is framed.
        std::vector<std::uint8_t> image(kImageAreaSize);
        CFG_Encode(value, ImageLayout::New, image.data());
        image.resize(kImageNewSize);
        // Every byte of the framed answer is fed to the receive side, and MSG_Handler handles it
        // as the controller's reply. The log is cleared afterwards so lines from the read stay out
        // of later expectations.
        for (const std::uint8_t b : ConfigurationResponse(image)) RS232_PutRxChar(b);
        MSG_Handler();
        ClearLog();
    }
    static std::string Note(int control)
    {
        std::string note;
        GetCtrlAttribute(apData_pmain, control, ATTR_MARK_NOTE, note);
        return note;
    }
    static std::string Tooltip(int control)
    {
        return FindUiControl(apData_pmain, control)->widget->toolTip().toStdString();
    }

    PtyPair pty_;
};

TEST_F(ControllerMarksTest, FieldsThatDifferAreMarkedWithTheControllersValueAndRevert)
{
    ReadFromController(SampleConfig());
    EXPECT_EQ(Marks(MAIN_CRUISE_SPEED1), 0) << "what was read is no difference";

    // The controller holds 50 km/h, so 60 differs. Only this field is marked, and its note, which
    // is also added to the tooltip after a line break, gives the controller's value.
    Enter(MAIN_CRUISE_SPEED1, "60");
    EXPECT_EQ(Marks(MAIN_CRUISE_SPEED1), VAL_MARK_DIFFERS);
    EXPECT_EQ(Note(MAIN_CRUISE_SPEED1), "On the controller: 50 km/h");
    EXPECT_NE(Tooltip(MAIN_CRUISE_SPEED1).find("\nOn the controller: 50 km/h"), std::string::npos);
    EXPECT_EQ(Marks(MAIN_CRUISE_SPEED2), 0);

    // A switch differs too, and an entry typed back to the controller's value does not.
    SetCtrlVal(apData_pmain, MAIN_RPM_SAFETY, 1);
    // The switch, set to 1 against the controller's 0, is marked once it is committed.
    CommitCtrl(apData_pmain, MAIN_RPM_SAFETY);
    EXPECT_EQ(Marks(MAIN_RPM_SAFETY), VAL_MARK_DIFFERS);
    EXPECT_EQ(Note(MAIN_RPM_SAFETY), "On the controller: 0");
    Enter(MAIN_LIMIT_SPEED_B, "61");
    // Going 61 and then 60 brings Limit B back to the controller's 60 km/h, so the mark from the
    // first edit goes away.
    Enter(MAIN_LIMIT_SPEED_B, "60");
    EXPECT_EQ(Marks(MAIN_LIMIT_SPEED_B), 0);

    // Cleared so the revert's own line is the only one checked.
    ClearLog();
    // Revert shows 50 again, clears the mark and the note, and logs one line naming the value.
    ASSERT_EQ(RunCtrlContextAction(apData_pmain, MAIN_CRUISE_SPEED1, kRevertEntry), 0);
    EXPECT_EQ(Text(MAIN_CRUISE_SPEED1), "50");
    EXPECT_EQ(Marks(MAIN_CRUISE_SPEED1), 0);
    EXPECT_EQ(Note(MAIN_CRUISE_SPEED1), "");
    EXPECT_EQ(LogTexts(), (Texts{"Cruise 1 (km/hr): reverted to the controller's value 50 km/h"}));
    EXPECT_EQ(RunCtrlContextAction(apData_pmain, MAIN_CRUISE_SPEED1, kRevertEntry), UIE_BAD_ARGUMENT)
        << "a field equal to the controller's offers no revert";
}

TEST_F(ControllerMarksTest, ARevertedValueStillMeetsTheEntryLimits)
{
    Config controller = SampleConfig();
    // 20 km/h is below the cruise fields' lowest value of 40, so the revert passes through the
    // same limits as a typed entry.
    controller.cm.cruiseSpeed2 = static_cast<std::uint16_t>(20 * kUnitsPerKmh);
    ReadFromController(controller);
    Enter(MAIN_CRUISE_SPEED2, "100");
    ASSERT_EQ(RunCtrlContextAction(apData_pmain, MAIN_CRUISE_SPEED2, kRevertEntry), 0);
    EXPECT_EQ(Text(MAIN_CRUISE_SPEED2), "40");
    // The correction line comes before the revert line, and the resulting 40 still differs from
    // the controller's 20, so both marks are set.
    EXPECT_EQ(LogTexts(), (Texts{"Cruise 2 (km/hr): 20 is below the lowest value 40; set to 40",
                                 "Cruise 2 (km/hr): reverted to the controller's value 20 km/h"}));
    EXPECT_EQ(Marks(MAIN_CRUISE_SPEED2), VAL_MARK_CORRECTED | VAL_MARK_DIFFERS);
}

TEST_F(PanelEditsTest, UndoAndRedoStepThroughTheCommittedEdits)
{
    EXPECT_FALSE(fEDT_CanUndo());
    Enter(MAIN_CRUISE_SPEED1, "60");
    Enter(MAIN_CRUISE_SPEED2, "90");
    CommitCtrl(apData_pmain, MAIN_CRUISE_SPEED2);  // no change: no step
    int dimmed = -1;
    // The Undo control is not dimmed once a step exists.
    GetCtrlAttribute(apData_pmain, MAIN_UNDO, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 0);

    struct Step {
        const char* name;
        void (*action)();
        const char* cruise1;
        const char* cruise2;
        bool canUndo, canRedo;
    };
    // There are two steps: cruise 1 from 50 to 60, then cruise 2 from 80 to 90. Undo or redo past
    // either end changes nothing.
    const Step steps[] = {
        {"undo the second", fEDT_Undo, "60", "80", true, true},
        {"undo the first", fEDT_Undo, "50", "80", false, true},
        {"nothing left to undo", fEDT_Undo, "50", "80", false, true},
        {"redo the first", fEDT_Redo, "60", "80", true, true},
        {"redo the second", fEDT_Redo, "60", "90", true, false},
        {"nothing left to redo", fEDT_Redo, "60", "90", true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.action();
        EXPECT_EQ(Text(MAIN_CRUISE_SPEED1), s.cruise1);
        EXPECT_EQ(Text(MAIN_CRUISE_SPEED2), s.cruise2);
        EXPECT_EQ(fEDT_CanUndo(), s.canUndo);
        EXPECT_EQ(fEDT_CanRedo(), s.canRedo);
    }

    // An edit after an undo drops what could be redone; typing not yet completed is undone first.
    fEDT_Undo();
    Enter(MAIN_CRUISE_SPEED3, "120");
    EXPECT_FALSE(fEDT_CanRedo());
    EnterCtrlText(apData_pmain, MAIN_CRUISE_SPEED1, "70");
    // With 70 typed but not committed in cruise 1, undo discards that typing first and leaves the
    // committed cruise 3 value in place.
    fEDT_Undo();
    EXPECT_EQ(Text(MAIN_CRUISE_SPEED1), "60");
    EXPECT_EQ(Text(MAIN_CRUISE_SPEED3), "120");

    // A configuration shown afresh (a read, an opened file) starts a new history.
    fUTI_ShowConfig(SampleConfig());
    EXPECT_FALSE(fEDT_CanUndo());
    EXPECT_FALSE(fEDT_CanRedo());
}

}  // namespace
