// The panel toolkit on a small panel of its own: commit delivery, values, attributes,
// lists, text boxes, tab pages, canvas, popups, the timer and bad resources.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QWidget>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/KestaService.h"
#include "automation/inspect.h"
#include "tests/support/kesta_panels.h"
#include "toolkit/kinds.h"
#include "toolkit/registry.h"
#include "toolkit/userint.h"
#include "toolkit/widgets.h"

namespace {

// One callback call as the recorder saw it. The defaulted == lets whole vectors of them be
// compared in one expectation.
struct Event {
    int panel, control, event;
    bool operator==(const Event&) const = default;
};
// Every control bound to "record" appends here. The fixture clears it after load and display, so
// only the events a test causes are counted.
std::vector<Event> gEvents;

// Has the toolkit's callback signature; the event data pointer and the two trailing ints are
// ignored. It returns 0.
int Record(int panel, int control, int event, void*, int, int)
{
    gEvents.push_back({panel, control, event});
    return 0;
}

// The only name the test resources can bind. LoadWith registers it for the length of one load.
constexpr std::array kTestCallbacks = {CallbackBinding{"record", Record}};
// Must equal the "id" in kTestResource, because LoadPanel picks the panel by this id; the "panel
// absent" row asks for 8 and fails.
constexpr int kTestPanel = 7;

// One control of every kind. T_TEXT takes 11 characters, T_NUM ranges 0 to 20, the ring's values
// are 0 and 5, the list's are 10 and 20, T_BUTTON has the shortcut F5 and a mnemonic, and T_OPEN
// names the platform's Open keys. T_TIMER starts dimmed so it ticks only when a test undims it.
constexpr const char* kTestResource =
    R"({"panels": [{"id": 7, "name": "T", "title": "Test", "width": 600, "height": 400,
  "controls": [
    {"name": "T_TEXT", "kind": "text", "rect": [10, 20, 100, 24], "label": "Text", "maxLength": 11, "callback": "record"},
    {"name": "T_OTHER", "kind": "text", "rect": [120, 20, 100, 24], "label": "Other"},
    {"name": "T_NUM", "kind": "numeric", "rect": [230, 20, 60, 24], "range": [0, 20], "callback": "record"},
    {"name": "T_SWITCH", "kind": "switch", "rect": [300, 20, 100, 24], "label": "Switch", "callback": "record"},
    {"name": "T_RING", "kind": "ring", "rect": [10, 70, 100, 24], "items": [[0, "zero"], [5, "five"]], "callback": "record"},
    {"name": "T_LIST", "kind": "list", "rect": [120, 70, 100, 80], "items": [[10, "a"], [20, "b"]], "callback": "record"},
    {"name": "T_BOX", "kind": "textbox", "rect": [230, 70, 150, 80]},
    {"name": "T_LAMP", "kind": "indicator", "rect": [400, 70, 20, 20], "label": "Lamp", "labelAt": "right", "labelWidth": 40},
    {"name": "T_CANVAS", "kind": "canvas", "rect": [10, 170, 100, 100]},
    {"name": "T_BUTTON", "kind": "button", "rect": [120, 170, 80, 24], "label": "&Go", "callback": "record", "shortcut": "F5", "tooltip": "Goes."},
    {"name": "T_OPEN", "kind": "button", "rect": [480, 20, 80, 24], "label": "Open", "callback": "record", "shortcut": "Open"},
    {"name": "T_TIMER", "kind": "timer", "interval": 5, "callback": "record", "dimmed": true},
    {"name": "T_TAB", "kind": "tab", "rect": [230, 170, 300, 200], "pages": [
      {"label": "Zero", "controls": [{"name": "T_P0", "kind": "text", "rect": [10, 30, 80, 24], "label": "P0", "callback": "record"}]},
      {"label": "One", "controls": [{"name": "T_P1", "kind": "text", "rect": [10, 30, 80, 24], "label": "P1"}]}]},
    {"name": "T_CHART", "kind": "chart", "rect": [10, 290, 200, 100]}
  ]}]})";

// The process id in the name keeps runs side by side from writing one file. The ofstream is a
// temporary, so it is flushed and closed at the end of that statement, before the path is
// returned.
std::string WriteTemp(const std::string& name, const std::string& text)
{
    const auto path = std::filesystem::temp_directory_path() / ("kesta-" + std::to_string(getpid()) + "-" + name);
    std::ofstream(path) << text;
    return path.string();
}

// Callback names are resolved while loading, so "record" is registered before LoadPanel. The
// program's own table is registered again afterwards for later loads of the real resource. Returns
// the handle, or a negative code on failure.
int LoadWith(const std::string& text, int id = kTestPanel)
{
    RegisterCallbacks(kTestCallbacks);
    const int handle = LoadPanel(0, WriteTemp("test.uir", text), id);
    RegisterCallbacks(KestaCallbacks());
    return handle;
}

// Loads kTestResource over the started program and gives each test its handle and control ids.
class UserIntTest : public ::testing::Test {
public:
    // Order matters here: the panels are started, the resource loaded, ids looked up, the panel
    // displayed, and only then are the recorded events cleared.
    void SetUp() override
    {
        StartKestaPanels();
        panel = LoadWith(kTestResource);
        ASSERT_GT(panel, 0) << GetLoadPanelError();
        // Only the id is wanted, so the panel pointer is nullptr. Page controls T_P0 and T_P1 are
        // not listed; the tests that need them look them up by name.
        for (const char* name : {"T_TEXT", "T_OTHER", "T_NUM", "T_SWITCH", "T_RING", "T_LIST", "T_BOX", "T_LAMP",
                                 "T_CANVAS", "T_BUTTON", "T_OPEN", "T_TIMER", "T_TAB", "T_CHART"})
            FindCtrlByName(name, nullptr, &ids[name]);
        DisplayPanel(panel);
        gEvents.clear();
    }
    // Events are processed after the discard so pending deletions finish before the next test. The
    // popup answerer is cleared because a test's answerer captures that test's locals by
    // reference.
    void TearDown() override
    {
        DiscardPanel(panel);
        ProcessEventsFor(0);
        ClearPopupAnswerer();
    }

    // ids is a std::map, so an unlisted name is inserted as 0 and 0 is returned.
    int Id(const char* name) { return ids[name]; }
    // A static_cast with no check: the caller must name the widget class the control really uses.
    template <class W>
    W* Widget(const char* name)
    {
        return static_cast<W*>(FindUiControl(panel, Id(name))->widget);
    }

    int panel = 0;
    std::map<std::string, int> ids;
};

// Changes made by the program through the API must fire no callback, while one operator action
// must give exactly one commit for that control.
TEST_F(UserIntTest, ProgramChangesFireNothingOperatorActionsCommitOnce)
{
    const struct {
        const char* control;
        std::function<void(UserIntTest&)> program;
        std::function<void(UserIntTest&)> operatorAction;
    } rows[] = {
        {"T_TEXT", [](auto& t) { SetCtrlVal(t.panel, t.Id("T_TEXT"), "42"); },
         [](auto& t) { QTest::keyClick(t.template Widget<QLineEdit>("T_TEXT"), Qt::Key_Return); }},
        {"T_NUM", [](auto& t) { SetCtrlVal(t.panel, t.Id("T_NUM"), 7); },
         [](auto& t) { QTest::keyClick(t.template Widget<QWidget>("T_NUM"), Qt::Key_Up); }},
        {"T_SWITCH", [](auto& t) { SetCtrlVal(t.panel, t.Id("T_SWITCH"), 1); },
         [](auto& t) { QTest::mouseClick(t.template Widget<QWidget>("T_SWITCH"), Qt::LeftButton); }},
        {"T_RING", [](auto& t) { SetCtrlVal(t.panel, t.Id("T_RING"), 5); },
         [](auto& t) { QTest::keyClick(t.template Widget<QComboBox>("T_RING"), Qt::Key_Up); }},
        {"T_LIST",
         [](auto& t) {
             // Selecting, appending with index -1 and deleting one item from index 0 all come from
             // the program, so none of them may fire.
             SetCtrlIndex(t.panel, t.Id("T_LIST"), 1);
             InsertListItem(t.panel, t.Id("T_LIST"), -1, "c", 30);
             DeleteListItem(t.panel, t.Id("T_LIST"), 0, 1);
         },
         [](auto& t) { QTest::keyClick(t.template Widget<QListWidget>("T_LIST"), Qt::Key_Down); }},
        {"T_BUTTON", [](auto& t) { SetCtrlAttribute(t.panel, t.Id("T_BUTTON"), ATTR_LABEL_TEXT, "Again"); },
         [](auto& t) { QTest::mouseClick(t.template Widget<QWidget>("T_BUTTON"), Qt::LeftButton); }},
    };
    // Events are processed after each step so any queued signal would arrive before the check.
    // gEvents is cleared per row, so the rows do not leak into each other.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.control);
        gEvents.clear();
        row.program(*this);
        ProcessEventsFor(0);
        EXPECT_TRUE(gEvents.empty());
        row.operatorAction(*this);
        ProcessEventsFor(0);
        EXPECT_EQ(gEvents, (std::vector<Event>{{panel, Id(row.control), EVENT_COMMIT}}));
    }
}

TEST_F(UserIntTest, TextEntryCommitsOnReturnOrOnLeavingAfterAnEdit)
{
    auto* edit = Widget<QLineEdit>("T_TEXT");
    // Sends a focus-out straight to the field rather than moving focus, so the check does not
    // depend on which window is active.
    const auto leave = [edit] {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(edit, &out);
    };
    leave();
    EXPECT_TRUE(gEvents.empty()) << "leaving an untouched field is no entry";

    // Fifteen characters are typed and the field keeps its first 11, "12345678901".
    QTest::keyClicks(edit, "123456789012345");
    EXPECT_EQ(CtrlText(panel, Id("T_TEXT")), "12345678901") << "an entry is cut to the field's 11 characters";
    EXPECT_TRUE(gEvents.empty()) << "typing is not yet an entry";
    // The first leave after the edit gives the one commit; the second finds nothing new to enter.
    leave();
    EXPECT_EQ(gEvents.size(), 1u);
    leave();
    EXPECT_EQ(gEvents.size(), 1u) << "one entry, one commit";
}

// CommitCtrl calls the callback directly, whatever the control's dimmed and visible state. For a
// control with no callback it returns 0 and records nothing, and an unknown id gives
// UIE_BAD_CONTROL.
TEST_F(UserIntTest, CommitCtrlReachesDimmedAndHiddenControls)
{
    SetCtrlAttribute(panel, Id("T_BUTTON"), ATTR_DIMMED, 1);
    SetCtrlAttribute(panel, Id("T_BUTTON"), ATTR_VISIBLE, 0);
    EXPECT_EQ(CommitCtrl(panel, Id("T_BUTTON")), 0);
    EXPECT_EQ(CommitCtrl(panel, Id("T_OTHER")), 0) << "no callback: nothing happens";
    EXPECT_EQ(gEvents, (std::vector<Event>{{panel, Id("T_BUTTON"), EVENT_COMMIT}}));
    EXPECT_EQ(CommitCtrl(panel, 9999), UIE_BAD_CONTROL);
}

TEST_F(UserIntTest, ValuesReadBackAsTheCallersExpect)
{
    // A text field shows an int or a double as text, the list is set by an item's value (20)
    // rather than its index, the lamp is set through ATTR_CTRL_VAL, and the numeric field also
    // takes a string.
    const struct {
        const char* control;
        std::function<int(int, int)> set;
        std::string text;  // the value read back as text
    } rows[] = {
        {"T_TEXT", [](int p, int c) { return SetCtrlVal(p, c, 17); }, "17"},
        {"T_TEXT", [](int p, int c) { return SetCtrlVal(p, c, 0.25); }, "0.25"},
        {"T_RING", [](int p, int c) { return SetCtrlVal(p, c, 5); }, "5"},
        {"T_RING", [](int p, int c) { return SetCtrlVal(p, c, 9); }, "9"},     // no such choice: added
        {"T_NUM", [](int p, int c) { return SetCtrlVal(p, c, 300); }, "300"},  // beyond the range: kept
        {"T_SWITCH", [](int p, int c) { return SetCtrlVal(p, c, 1); }, "1"},
        {"T_LAMP", [](int p, int c) { return SetCtrlAttribute(p, c, ATTR_CTRL_VAL, 1); }, "1"},
        {"T_LIST", [](int p, int c) { return SetCtrlVal(p, c, 20); }, "20"},
        {"T_NUM", [](int p, int c) { return SetCtrlVal(p, c, "12"); }, "12"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.control) + " " + row.text);
        ASSERT_EQ(row.set(panel, Id(row.control)), 0);
        EXPECT_EQ(CtrlText(panel, Id(row.control)), row.text);
    }

    // Reading a text field as a number takes its leading number. For example, "12abc" gives 12, a
    // leading space is skipped, and "2.5e1" gives 2 as an int, stopping at the point, but 25 as a
    // double. "" and "x" give 0.
    const struct {
        const char* text;
        int whole;
        double real;
    } parses[] = {{"12abc", 12, 12}, {"", 0, 0}, {" -7", -7, -7}, {"2.5e1", 2, 25}, {"x", 0, 0}};
    for (const auto& row : parses) {
        SetCtrlVal(panel, Id("T_TEXT"), row.text);
        // Both start at -1, so a read that wrote nothing would show.
        int whole = -1;
        double real = -1;
        GetCtrlVal(panel, Id("T_TEXT"), whole);
        GetCtrlVal(panel, Id("T_TEXT"), real);
        EXPECT_EQ(whole, row.whole) << row.text;
        EXPECT_DOUBLE_EQ(real, row.real) << row.text;
    }

    // Reading into a 4-byte array keeps 3 characters and the terminator, so "abcdef" reads back
    // "abc".
    char small[4];
    SetCtrlVal(panel, Id("T_TEXT"), "abcdef");
    GetCtrlVal(panel, Id("T_TEXT"), small);
    EXPECT_STREQ(small, "abc");
}

// Each kind of mistake has its own code. The pen colour exists but not on a text field, 12345 is
// no attribute at all, and a null count pointer is a bad argument.
TEST_F(UserIntTest, FailuresAreNegativeCodes)
{
    int v = 0;
    std::string s;
    EXPECT_EQ(SetCtrlVal(9999, Id("T_TEXT"), 1), UIE_BAD_PANEL);
    EXPECT_EQ(SetCtrlVal(panel, 9999, 1), UIE_BAD_CONTROL);
    EXPECT_EQ(GetCtrlVal(panel, Id("T_BUTTON"), v), UIE_BAD_KIND);
    EXPECT_EQ(SetCtrlVal(panel, Id("T_LIST"), 77), UIE_BAD_INDEX);
    EXPECT_EQ(SetCtrlAttribute(panel, Id("T_TEXT"), ATTR_PEN_COLOR, 1), UIE_BAD_ATTRIBUTE);
    EXPECT_EQ(GetCtrlAttribute(panel, Id("T_TEXT"), 12345, v), UIE_BAD_ATTRIBUTE);
    EXPECT_EQ(SetCtrlAttribute(panel, Id("T_TIMER"), ATTR_LABEL_TEXT, "x"), UIE_BAD_ATTRIBUTE);
    EXPECT_EQ(InsertTextBoxLine(panel, Id("T_TEXT"), 0, "x"), UIE_BAD_KIND);
    EXPECT_EQ(GetNumListItems(panel, Id("T_LIST"), nullptr), UIE_BAD_ARGUMENT);
    EXPECT_EQ(GetPanelAttribute(9999, ATTR_PANEL_VISIBLE, v), UIE_BAD_PANEL);
}

// Every operation on every kind: 0 where the kind offers it, the code that says it does not
// otherwise. A kind's row in the toolkit decides each cell.
TEST_F(UserIntTest, EachKindOffersTheOperationsOfItsRow)
{
    // Each operation returns its call's code. A failed call leaves its local untouched, and its
    // result is discarded by the caller.
    const struct {
        const char* name;
        std::function<int(int, int)> run;
    } ops[] = {
        {"get value",
         [](int p, int c) {
             int v = 0;
             return GetCtrlVal(p, c, v);
         }},
        {"set value",
         [](int p, int c) {
             // The current value is read and written back, so setting leaves each control as it
             // was for the rest of the table.
             int v = 0;
             GetCtrlVal(p, c, v);
             return SetCtrlVal(p, c, v);
         }},
        {"get text",
         [](int p, int c) {
             std::string t;
             return GetCtrlVal(p, c, t);
         }},
        {"set label", [](int p, int c) { return SetCtrlAttribute(p, c, ATTR_LABEL_TEXT, "L"); }},
        {"items",
         [](int p, int c) {
             int n = 0;
             return GetNumListItems(p, c, &n);
         }},
        {"lines",
         [](int p, int c) {
             int n = 0;
             return GetNumTextBoxLines(p, c, &n);
         }},
        {"page",
         [](int p, int c) {
             int i = 0;
             return GetActiveTabPage(p, c, &i);
         }},
        {"drawing",
         [](int p, int c) {
             std::vector<CanvasOp> o;
             return GetCanvasOps(p, c, o);
         }},
        {"chart",
         [](int p, int c) {
             ChartState s;
             return GetChartState(p, c, s);
         }},
        {"entry length",
         [](int p, int c) {
             int v = 0;
             return GetCtrlAttribute(p, c, ATTR_MAX_ENTRY_LENGTH, v);
         }},
        {"pen",
         [](int p, int c) {
             int v = 0;
             return GetCtrlAttribute(p, c, ATTR_PEN_COLOR, v);
         }},
        {"interval",
         [](int p, int c) {
             int v = 0;
             return GetCtrlAttribute(p, c, ATTR_INTERVAL, v);
         }},
        {"scaling",
         [](int p, int c) {
             double v = 0;
             return GetCtrlAttribute(p, c, ATTR_XSCALING, v);
         }},
        {"text colour", [](int p, int c) { return SetCtrlAttribute(p, c, ATTR_TEXT_COLOR, VAL_RED); }},
    };
    // One letter per operation above: 0 offered, K UIE_BAD_KIND, A UIE_BAD_ATTRIBUTE.
    // clang-format off
    const struct {
        // Worked against ops: for T_TEXT, "0000KKKKK0AAA0" means value, text and label work, the
        // five kind-specific reads are refused by kind, entry length works, pen, interval and
        // scaling are refused by attribute, and text colour works.
        const char* control;
        const char* cells;
    } rows[] = {
        {"T_TEXT",   "0000KKKKK0AAA0"},
        {"T_NUM",    "0000KKKKKAAAA0"},
        {"T_SWITCH", "0000KKKKKAAAA0"},
        {"T_RING",   "00000KKKKAAAA0"},
        {"T_LAMP",   "0000KKKKKAAAA0"},
        {"T_LIST",   "00000KKKKAAAA0"},
        {"T_BOX",    "KKK0K0KKKAAAA0"},
        {"T_TAB",    "KKKAKK0KKAAAA0"},
        {"T_CANVAS", "KKK0KKK0KA0A00"},
        {"T_BUTTON", "KKK0KKKKKAAAA0"},
        {"T_TIMER",  "KKKAKKKKKAA0AA"},
        {"T_CHART",  "KKK0KKKK0AAAA0"},
    };
    // clang-format on
    for (const auto& row : rows) {
        // An assertion, so an operation added without a cell in every row stops the test instead
        // of reading past the string.
        ASSERT_EQ(std::strlen(row.cells), std::size(ops)) << row.control;
        for (std::size_t i = 0; i < std::size(ops); ++i) {
            SCOPED_TRACE(std::string(row.control) + ", " + ops[i].name);
            // For instance, T_CANVAS has 0 at pen (11th) and scaling (13th), T_TIMER has 0 only at
            // interval (12th), and T_TAB has 0 at page (7th) but A at label.
            const char cell = row.cells[i];
            EXPECT_EQ(ops[i].run(panel, Id(row.control)), cell == 'K'   ? UIE_BAD_KIND
                                                          : cell == 'A' ? UIE_BAD_ATTRIBUTE
                                                                        : 0);
        }
    }
}

// What an operator may enter into each kind that takes a number (operator scripts enter it
// this way); text goes in as it is, and the other kinds take nothing.
TEST_F(UserIntTest, EachKindTakesTheOperatorsValueItAllows)
{
    // enter returns true when it takes the value and fills why when it refuses. The list's enter
    // takes an index (1 reads back as the second item's 20), while the ring's takes a value (5
    // exists, 3 does not).
    const struct {
        const char* control;
        int value;
        const char* refused;  // part of the reason; nullptr: taken
        const char* reads;    // the value read back as text once taken
    } rows[] = {
        {"T_NUM", 21, "takes 0 to 20", nullptr},   {"T_NUM", 20, nullptr, "20"},
        {"T_SWITCH", 2, "0 or 1", nullptr},        {"T_SWITCH", 1, nullptr, "1"},
        {"T_RING", 3, "has no choice 3", nullptr}, {"T_RING", 5, nullptr, "5"},
        {"T_LIST", 2, "has no item 2", nullptr},   {"T_LIST", 1, nullptr, "20"},  // the second item, whose value is 20
        {"T_TAB", 2, "has no page 2", nullptr},    {"T_LAMP", 1, nullptr, "1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.control) + " " + std::to_string(row.value));
        UiControl* c = nullptr;
        // LookupCtrl fills a pointer to the control's record and returns 0 on success; the enter
        // hook is called on that record.
        ASSERT_EQ(LookupCtrl(panel, Id(row.control), c), 0);
        ASSERT_NE(KindOf(*c).enter, nullptr);
        std::string why;
        EXPECT_EQ(KindOf(*c).enter(*c, row.value, why), row.refused == nullptr) << why;
        if (row.refused) {
            EXPECT_NE(why.find(row.refused), std::string::npos) << why;
        } else {
            EXPECT_EQ(CtrlText(panel, Id(row.control)), row.reads);
        }
    }
    // Entering 1 on the tab selects page 1, which GetActiveTabPage then reports.
    int page = -1;
    UiControl* tab = nullptr;
    LookupCtrl(panel, Id("T_TAB"), tab);
    std::string why;
    EXPECT_TRUE(KindOf(*tab).enter(*tab, 1, why));
    GetActiveTabPage(panel, Id("T_TAB"), &page);
    EXPECT_EQ(page, 1);
    EXPECT_TRUE(gEvents.empty()) << "entering a value is not yet a commit";

    // The kinds with no enter hook at all.
    for (const char* none : {"T_TEXT", "T_BOX", "T_CANVAS", "T_BUTTON", "T_TIMER", "T_CHART"})
        EXPECT_EQ(KindOf(*FindUiControl(panel, Id(none))).enter, nullptr) << none;
}

TEST_F(UserIntTest, AttributesKeepTheControlsOwnState)
{
    // The panel is hidden first, so the visible attribute of its controls is seen apart from the
    // panel's.
    HidePanel(panel);
    int v = -1;
    SetCtrlAttribute(panel, Id("T_TEXT"), ATTR_VISIBLE, 0);
    GetCtrlAttribute(panel, Id("T_TEXT"), ATTR_VISIBLE, v);
    EXPECT_EQ(v, 0);
    GetCtrlAttribute(panel, Id("T_OTHER"), ATTR_VISIBLE, v);
    EXPECT_EQ(v, 1) << "a control of a hidden panel is still visible in its own right";
    GetPanelAttribute(panel, ATTR_PANEL_VISIBLE, v);
    EXPECT_EQ(v, 0);

    SetCtrlAttribute(panel, Id("T_TEXT"), ATTR_TEXT_COLOR, VAL_RED);
    GetCtrlAttribute(panel, Id("T_TEXT"), ATTR_TEXT_COLOR, v);
    EXPECT_EQ(v, VAL_RED);
    SetCtrlAttribute(panel, Id("T_TEXT"), ATTR_DIMMED, 1);
    GetCtrlAttribute(panel, Id("T_TEXT"), ATTR_DIMMED, v);
    EXPECT_EQ(v, 1);

    std::string label;
    for (const char* name : {"T_TEXT", "T_SWITCH", "T_BUTTON"}) {
        // A label with a non-ASCII character, set and read on three kinds, must come back byte for
        // byte.
        SetCtrlAttribute(panel, Id(name), ATTR_LABEL_TEXT, "ON/OFF2 (Ω)");
        GetCtrlAttribute(panel, Id(name), ATTR_LABEL_TEXT, label);
        EXPECT_EQ(label, "ON/OFF2 (Ω)") << name;
    }

    // The expert view reads back as 1 and appends " - expert view" to the resource's title "Test".
    SetPanelAttribute(panel, ATTR_PANEL_EXPERT, 1);
    GetPanelAttribute(panel, ATTR_PANEL_EXPERT, v);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(UiPanelWindow(panel)->windowTitle().toStdString(), "Test - expert view");
}

// A shortcut commits its control as a click does, and like a click not while it is dimmed;
// the tooltip names it.
TEST_F(UserIntTest, ShortcutsCommitTheirControlUnlessDimmed)
{
    // A shortcut reaches only an active window, so the test waits until this one is active before
    // sending keys.
    QWidget* window = UiPanelWindow(panel);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const struct {
        const char* name;
        const char* control;
        QKeySequence keys;
        bool dimmed;
        int commits;
    } rows[] = {
        {"F5", "T_BUTTON", QKeySequence(Qt::Key_F5), false, 1},
        {"F5 while dimmed", "T_BUTTON", QKeySequence(Qt::Key_F5), true, 0},
        {"the platform's Open", "T_OPEN", QKeySequence(QKeySequence::Open), false, 1},
        {"the platform's Open while dimmed", "T_OPEN", QKeySequence(QKeySequence::Open), true, 0},
    };
    // Each row sets its dimmed state, clears the record and sends the keys, then expects the
    // commit count in copies of one event. Undimming afterwards lets the next row start clean.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetCtrlAttribute(panel, Id(row.control), ATTR_DIMMED, row.dimmed ? 1 : 0);
        gEvents.clear();
        QTest::keySequence(window, row.keys);
        EXPECT_EQ(gEvents,
                  std::vector<Event>(static_cast<std::size_t>(row.commits), {panel, Id(row.control), EVENT_COMMIT}));
        SetCtrlAttribute(panel, Id(row.control), ATTR_DIMMED, 0);
    }
    // The tooltip is the resource's text, a newline and the shortcut line; without a tooltip only
    // the shortcut line remains. The Open keys differ by platform, so that expectation is computed
    // in native text.
    const auto tooltip = [&](const char* name) { return FindUiControl(panel, Id(name))->tooltip; };
    EXPECT_EQ(tooltip("T_BUTTON"), "Goes.\nShortcut: F5");
    EXPECT_EQ(tooltip("T_OPEN"),
              "Shortcut: " + QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText).toStdString());
    std::string label;
    GetCtrlAttribute(panel, Id("T_BUTTON"), ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "Go") << "the mnemonic mark is the toolkit's, not the label's";
    window->hide();
}

TEST_F(UserIntTest, ListAndRingItems)
{
    const int list = Id("T_LIST");
    // Reads the list back as label and value pairs in index order.
    const auto items = [&] {
        std::vector<std::pair<std::string, int>> out;
        int n = 0;
        GetNumListItems(panel, list, &n);
        for (int i = 0; i < n; ++i) {
            std::string label;
            int value = 0;
            GetLabelFromIndex(panel, list, i, label);
            GetValueFromIndex(panel, list, i, &value);
            out.emplace_back(label, value);
        }
        return out;
    };
    using Items = std::vector<std::pair<std::string, int>>;

    // Index -1 appends and index 0 inserts first, so {a 10, b 20} becomes {first 5, a 10, b 20, c
    // 30}.
    EXPECT_EQ(InsertListItem(panel, list, -1, "c", 30), 0);
    EXPECT_EQ(InsertListItem(panel, list, 0, "first", 5), 0);
    EXPECT_EQ(items(), (Items{{"first", 5}, {"a", 10}, {"b", 20}, {"c", 30}}));
    // Index 2 is b, which becomes B 21. Deleting one item at index 1 removes a.
    EXPECT_EQ(ReplaceListItem(panel, list, 2, "B", 21), 0);
    EXPECT_EQ(DeleteListItem(panel, list, 1, 1), 0);
    EXPECT_EQ(items(), (Items{{"first", 5}, {"B", 21}, {"c", 30}}));
    // Index 2 now holds c, so the selected value reads 30.
    EXPECT_EQ(SetCtrlIndex(panel, list, 2), 0);
    int index = -1, value = 0;
    GetCtrlIndex(panel, list, &index);
    GetCtrlVal(panel, list, value);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(value, 30);

    // With three items, inserting at 9, replacing or deleting at 3 (one past the last) and
    // selecting -1 all fail.
    EXPECT_EQ(InsertListItem(panel, list, 9, "x", 0), UIE_BAD_INDEX);
    EXPECT_EQ(ReplaceListItem(panel, list, 3, "x", 0), UIE_BAD_INDEX);
    EXPECT_EQ(DeleteListItem(panel, list, 3, 1), UIE_BAD_INDEX);
    EXPECT_EQ(SetCtrlIndex(panel, list, -1), UIE_BAD_INDEX);

    // A count of -1 deletes from index 1 to the end. The selection was 2, and it moves to 0, the
    // only item left.
    EXPECT_EQ(DeleteListItem(panel, list, 1, -1), 0);
    EXPECT_EQ(items(), (Items{{"first", 5}}));
    GetCtrlIndex(panel, list, &index);
    EXPECT_EQ(index, 0) << "the selection stays on an item that exists";
    // A count of 5 is more than the one item left, yet the call succeeds and empties the list. An
    // empty list reports index -1.
    EXPECT_EQ(DeleteListItem(panel, list, 0, 5), 0);
    GetCtrlIndex(panel, list, &index);
    EXPECT_EQ(index, -1);

    // A ring takes inserts too: its two choices plus "seven" give 3. None of the list changes
    // above fired a callback.
    int n = 0;
    InsertListItem(panel, Id("T_RING"), -1, "seven", 7);
    GetNumListItems(panel, Id("T_RING"), &n);
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(UserIntTest, TextBoxKeepsItsLinesNewestOnTop)
{
    const int box = Id("T_BOX");
    // Reads every line back, top first.
    const auto lines = [&] {
        std::vector<std::string> out;
        int n = 0;
        GetNumTextBoxLines(panel, box, &n);
        for (int i = 0; i < n; ++i) GetTextBoxLine(panel, box, i, out.emplace_back());
        return out;
    };
    using Lines = std::vector<std::string>;
    // Each line is inserted at 0, so the newest is on top: three, two, one.
    for (const char* line : {"one", "two", "three"}) InsertTextBoxLine(panel, box, 0, line);
    EXPECT_EQ(lines(), (Lines{"three", "two", "one"}));
    // Index -1 puts a line at the bottom, and 9 is past the four lines there are.
    InsertTextBoxLine(panel, box, -1, "last");
    EXPECT_EQ(lines().back(), "last");
    EXPECT_EQ(InsertTextBoxLine(panel, box, 9, "x"), UIE_BAD_INDEX);

    // ResetTextBox splits on newlines. Empty text gives no lines, a trailing newline adds no empty
    // last line, and two newlines in a row keep an empty line between.
    const struct {
        const char* text;
        Lines expected;
    } resets[] = {{"", {}},
                  {"KestaService\nVersion 1", {"KestaService", "Version 1"}},
                  {"a\n", {"a"}},
                  {"a\n\nb", {"a", "", "b"}}};
    for (const auto& row : resets) {
        ResetTextBox(panel, box, row.text);
        EXPECT_EQ(lines(), row.expected) << row.text;
    }
}

TEST_F(UserIntTest, TabPagesArePanelsOfTheirOwn)
{
    // Each page of a tab has its own positive handle, distinct from the other page's.
    int page0 = 0, page1 = 0;
    ASSERT_EQ(GetPanelHandleFromTabPage(panel, Id("T_TAB"), 0, &page0), 0);
    ASSERT_EQ(GetPanelHandleFromTabPage(panel, Id("T_TAB"), 1, &page1), 0);
    EXPECT_GT(page0, 0);
    EXPECT_NE(page0, page1);
    EXPECT_EQ(GetPanelHandleFromTabPage(panel, Id("T_TAB"), 2, &page1), UIE_BAD_INDEX);
    // Fetched again so page1 holds page 1's handle, whatever the failed call for page 2 did to it.
    GetPanelHandleFromTabPage(panel, Id("T_TAB"), 1, &page1);

    int p0 = 0, panelOfP0 = 0;
    // Looking up a page control by name reports the page's handle as its panel.
    FindCtrlByName("T_P0", &panelOfP0, &p0);
    EXPECT_EQ(panelOfP0, page0);
    EXPECT_EQ(SetCtrlVal(page0, p0, "on page"), 0);
    EXPECT_EQ(CtrlText(page0, p0), "on page");
    EXPECT_EQ(SetCtrlVal(panel, p0, "x"), UIE_BAD_CONTROL) << "a page's control is addressed through the page";
    EXPECT_EQ(CommitCtrl(page0, p0), 0);
    EXPECT_EQ(gEvents, (std::vector<Event>{{page0, p0, EVENT_COMMIT}}));

    // Selecting and dimming pages are program changes and fire no callback.
    gEvents.clear();
    int active = -1, dimmed = -1;
    EXPECT_EQ(SetActiveTabPage(panel, Id("T_TAB"), 1), 0);
    GetActiveTabPage(panel, Id("T_TAB"), &active);
    EXPECT_EQ(active, 1);
    SetTabPageAttribute(panel, Id("T_TAB"), 1, ATTR_DIMMED, 1);
    GetTabPageAttribute(panel, Id("T_TAB"), 1, ATTR_DIMMED, dimmed);
    GetActiveTabPage(panel, Id("T_TAB"), &active);
    EXPECT_EQ(dimmed, 1);
    EXPECT_EQ(active, 1) << "dimming a page does not move the selection";
    EXPECT_TRUE(gEvents.empty());

    // Discarding the tab's panel also invalidates its pages' handles.
    DiscardPanel(panel);
    EXPECT_EQ(SetCtrlVal(page0, p0, "x"), UIE_BAD_PANEL) << "pages go with their panel";
    panel = LoadWith(kTestResource);  // for TearDown
}

// Each operation records the pen colour current when it is drawn, so the pen is set before each
// one.
TEST_F(UserIntTest, CanvasKeepsWhatWasDrawnSinceTheLastFill)
{
    const int canvas = Id("T_CANVAS");
    SetCtrlAttribute(panel, canvas, ATTR_PEN_COLOR, 0x0000FF);
    CanvasDrawLine(panel, canvas, MakePoint(0, 0), MakePoint(5, 5));
    SetCtrlAttribute(panel, canvas, ATTR_PEN_COLOR, VAL_BLACK);
    // A filled rectangle at 0,0 sized 1024 covers the whole 100 by 100 canvas, so the line drawn
    // before it is dropped. The rectangle, the olive line and the frame remain.
    CanvasDrawRect(panel, canvas, MakeRect(0, 0, 1024, 1024), VAL_DRAW_FRAME_AND_INTERIOR);
    SetCtrlAttribute(panel, canvas, ATTR_PEN_COLOR, 0x808000);
    CanvasDrawLine(panel, canvas, MakePoint(0, 877), MakePoint(1024, 312));
    CanvasDrawRect(panel, canvas, MakeRect(1, 2, 3, 4), VAL_DRAW_FRAME);

    std::vector<CanvasOp> ops;
    ASSERT_EQ(GetCanvasOps(panel, canvas, ops), 0);
    ASSERT_EQ(ops.size(), 3u) << "the full fill forgets the first line";
    EXPECT_EQ(ops[0].kind, CanvasOp::Kind::Rect);
    EXPECT_EQ(ops[0].color, VAL_BLACK);
    EXPECT_EQ(ops[0].rect.width, 1024);
    EXPECT_EQ(ops[1].kind, CanvasOp::Kind::Line);
    EXPECT_EQ(ops[1].color, 0x808000);
    EXPECT_EQ(ops[1].to.y, 312);
    EXPECT_EQ(ops[2].drawMode, VAL_DRAW_FRAME);
    // Draw mode 0 is refused.
    EXPECT_EQ(CanvasDrawRect(panel, canvas, MakeRect(0, 0, 1, 1), 0), UIE_BAD_ARGUMENT);

    double scale = 0;
    int width = 0, height = 0;
    // Scaling is stored as given, but the canvas keeps the 100 by 100 the resource gave it. A zero
    // y-scale is refused.
    SetCtrlAttribute(panel, canvas, ATTR_XSCALING, 0.125);
    GetCtrlAttribute(panel, canvas, ATTR_XSCALING, scale);
    GetCtrlAttribute(panel, canvas, ATTR_WIDTH, width);
    GetCtrlAttribute(panel, canvas, ATTR_HEIGHT, height);
    EXPECT_DOUBLE_EQ(scale, 0.125);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 100);
    EXPECT_EQ(SetCtrlAttribute(panel, canvas, ATTR_YSCALING, 0.0), UIE_BAD_ARGUMENT);
    // The point 60,200 of the window falls inside the canvas placed at 10,170, at 50,30 in its own
    // coordinates.
    EXPECT_NE(UiPanelWindow(panel)->grab().toImage().pixel(60, 200), 0u);  // painting the ops does not crash
}

TEST_F(UserIntTest, PopupsGoThroughTheAnswerer)
{
    std::vector<std::string> seen;
    std::vector<std::string> answer;
    bool yes = false;
    // Four entries: one shows a message, one answers file selections with answer, one answers
    // questions with yes, and the last is left null. seen logs messages and questions, the latter
    // with a "?" prefix.
    SetPopupAnswerer({[&](std::string_view title, std::string_view text) {
                          seen.push_back(std::string(title) + "|" + std::string(text));
                      },
                      [&](std::string_view, bool) { return answer; },
                      [&](std::string_view title, std::string_view text, bool) {
                          seen.push_back("?" + std::string(title) + "|" + std::string(text));
                          return yes;
                      },
                      nullptr});
    // Taken first because the history may already hold popups from earlier work; only the growth
    // by one is checked.
    const std::size_t before = GetPopupHistory().size();
    MessagePopup("strcmp", "The same");
    EXPECT_EQ(seen, (std::vector<std::string>{"strcmp|The same"}));
    ASSERT_EQ(GetPopupHistory().size(), before + 1);
    EXPECT_EQ(GetPopupHistory().back().title, "strcmp");

    // With no answer the popup returns 0 and leaves chosen alone. With two paths it returns 1 and
    // takes the first.
    std::string chosen = "untouched";
    EXPECT_EQ(FileSelectPopup("", "*.svt", "", "Open", VAL_LOAD_BUTTON, 0, 0, 1, 0, chosen), 0);
    EXPECT_EQ(chosen, "untouched");
    answer = {"/tmp/a.svt", "/tmp/b.svt"};
    EXPECT_EQ(FileSelectPopup("", "*.svt", "", "Open", VAL_LOAD_BUTTON, 0, 0, 1, 0, chosen), 1);
    EXPECT_EQ(chosen, "/tmp/a.svt");

    int count = -1;
    std::vector<std::string> paths;
    // The multiple selection returns the count, reports it through count and gives every path. An
    // empty answer gives 0, and a null count pointer gives a negative code.
    EXPECT_EQ(MultiFileSelectPopup("", "*.msg", "", "Import", 0, 0, 1, &count, paths), 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(paths, answer);
    answer.clear();
    EXPECT_EQ(MultiFileSelectPopup("", "*.msg", "", "Import", 0, 0, 1, &count, paths), 0);
    EXPECT_EQ(count, 0);
    EXPECT_LT(MultiFileSelectPopup("", "*.msg", "", "Import", 0, 0, 1, nullptr, paths), 0);

    seen.clear();
    EXPECT_EQ(ConfirmPopup("Unsaved changes", "Go on?"), 0);
    yes = true;
    EXPECT_EQ(ConfirmPopup("Unsaved changes", "Go on?"), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"?Unsaved changes|Go on?", "?Unsaved changes|Go on?"}));
    // An answerer that knows no questions lets its callers go on.
    SetPopupAnswerer({[](std::string_view, std::string_view) {}, nullptr, nullptr, nullptr});
    EXPECT_EQ(ConfirmPopup("Unsaved changes", "Go on?"), 1);
}

// T_TIMER starts dimmed. 30 ms at a 5 ms interval would allow several ticks, yet none may come.
TEST_F(UserIntTest, TimerTicksOnlyWhileUndimmed)
{
    ProcessEventsFor(30);
    EXPECT_TRUE(gEvents.empty()) << "a dimmed timer does not tick";
    SetCtrlAttribute(panel, Id("T_TIMER"), ATTR_DIMMED, 0);
    // Polls up to 200 times 10 ms, 2 s, stopping at the first tick, so a slow machine still passes
    // and a fast one does not wait.
    for (int i = 0; i < 200 && gEvents.empty(); ++i) ProcessEventsFor(10);
    ASSERT_FALSE(gEvents.empty());
    EXPECT_EQ(gEvents.front(), (Event{panel, Id("T_TIMER"), EVENT_TIMER_TICK}));
}

TEST_F(UserIntTest, TimerIntervalChangesButNeverToZero)
{
    int ms = 0;
    ASSERT_EQ(GetCtrlAttribute(panel, Id("T_TIMER"), ATTR_INTERVAL, ms), 0);
    EXPECT_EQ(ms, 5) << "as the resource gives it";
    EXPECT_EQ(SetCtrlAttribute(panel, Id("T_TIMER"), ATTR_INTERVAL, 40), 0);
    // A zero interval would tick on every turn of the event loop and keep a core busy.
    for (const int bad : {0, -5})
        EXPECT_EQ(SetCtrlAttribute(panel, Id("T_TIMER"), ATTR_INTERVAL, bad), UIE_BAD_ATTRIBUTE);
    // The refused values left the 40 set before them.
    GetCtrlAttribute(panel, Id("T_TIMER"), ATTR_INTERVAL, ms);
    EXPECT_EQ(ms, 40);
    // The interval belongs to timers only, both to set and to get.
    EXPECT_EQ(SetCtrlAttribute(panel, Id("T_TEXT"), ATTR_INTERVAL, 40), UIE_BAD_ATTRIBUTE);
    EXPECT_EQ(GetCtrlAttribute(panel, Id("T_TEXT"), ATTR_INTERVAL, ms), UIE_BAD_ATTRIBUTE);
}

TEST_F(UserIntTest, QuitBeforeTheLoopRunsEndsItAtOnce)
{
    // A quit asked before the loop starts makes RunUserInterface return its code, 5, at once.
    QuitUserInterface(5);
    EXPECT_EQ(RunUserInterface(), 5);
}

// A deferred call runs from the event loop once the caller has returned, in the order posted.
TEST_F(UserIntTest, DeferredCallsRunLaterInOrder)
{
    // Static so the lambda needs no capture and converts to the plain function pointer
    // DeferredCallbackPtr.
    static std::vector<int> ran;
    ran.clear();
    const DeferredCallbackPtr note = [](void* data) { ran.push_back(*static_cast<int*>(data)); };
    int first = 1, second = 2;
    // The data pointers refer to locals, which stay alive because the calls run in
    // ProcessEventsFor, before this test returns.
    ASSERT_EQ(PostDeferredCall(note, &first), 0);
    ASSERT_EQ(PostDeferredCall(note, &second), 0);
    EXPECT_TRUE(ran.empty()) << "not from inside the call that posts it";
    ProcessEventsFor(0);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    // A null function is refused.
    EXPECT_EQ(PostDeferredCall(nullptr, nullptr), UIE_BAD_ARGUMENT);
}

// ---- panels built on first use ----------------------------------------------------------

// No timer: the panel's widgets wait for their first use.
constexpr int kLaterPanel = 9;
// Besides having no timer, it has a group frame, a collapsing text field, a control dimmed and one
// hidden by the resource, and a button carrying "record", which keeps the rule that every
// registered callback be carried.
constexpr const char* kLaterResource =
    R"({"panels": [{"id": 9, "name": "L", "title": "Later", "width": 500, "height": 300,
  "groups": [{"label": "Readings", "rect": [5, 5, 240, 190]}],
  "controls": [
    {"name": "L_TEXT", "kind": "text", "rect": [10, 30, 100, 24], "label": "Text", "tooltip": "A text.", "collapse": true},
    {"name": "L_BELOW", "kind": "text", "rect": [10, 80, 100, 24], "label": "Below"},
    {"name": "L_NUM", "kind": "numeric", "rect": [120, 80, 60, 24], "range": [0, 20], "label": "Num"},
    {"name": "L_SWITCH", "kind": "switch", "rect": [10, 130, 100, 24], "label": "Switch", "dimmed": true},
    {"name": "L_LAMP", "kind": "indicator", "rect": [120, 130, 20, 20], "label": "Lamp", "hidden": true},
    {"name": "L_RING", "kind": "ring", "rect": [10, 230, 100, 24], "items": [[0, "zero"], [5, "five"]], "label": "Ring"},
    {"name": "L_LIST", "kind": "list", "rect": [260, 30, 100, 80], "items": [[10, "a"], [20, "b"]], "label": "List"},
    {"name": "L_BOX", "kind": "textbox", "rect": [370, 30, 120, 80], "label": "Box"},
    {"name": "L_BUTTON", "kind": "button", "rect": [260, 130, 80, 24], "label": "&Go", "callback": "record", "shortcut": "F6"},
    {"name": "L_TAB", "kind": "tab", "rect": [260, 170, 230, 120], "pages": [
      {"label": "Zero", "controls": [{"name": "L_P0", "kind": "text", "rect": [10, 30, 80, 24], "label": "P0"}]},
      {"label": "One", "controls": [{"name": "L_P1", "kind": "text", "rect": [10, 30, 80, 24], "label": "P1"}]}]}
  ]}]})";

// UiNeed::Record asks for the panel's record without building it. Built means the record says
// built and a window exists.
bool Built(int panel)
{
    const UiPanel* p = FindUiPanel(panel, UiNeed::Record);
    return p && !p->unbuilt && p->window;
}

// A widget's geometry, enabled and hidden state and tooltip as JSON. A null widget gives an empty
// array, so a label that does not exist compares equal.
QJsonArray Place(const QWidget* w)
{
    if (!w) return {};
    const QRect r = w->geometry();
    return {r.x(), r.y(), r.width(), r.height(), w->isEnabled(), w->isHidden(), w->toolTip()};
}

// What the dump says of the panel loaded from kLaterResource and of its controls, and where
// its widgets are, whether they take input, their tooltips: all it shows and answers but its
// handles and the window's place on the screen.
std::string Shown(int panel)
{
    // Events are processed first so pending layout and visibility changes are in place before
    // reading.
    ProcessEventsFor(0);
    const QJsonObject dump = QJsonDocument::fromJson(QByteArray::fromStdString(DumpPanels())).object();
    QJsonObject out{{"panel", dump["panels"].toObject()["L"]}};
    const QJsonObject controls = dump["controls"].toObject();
    for (auto it = controls.begin(); it != controls.end(); ++it)
        if (it.key().startsWith("L_")) out[it.key()] = it.value();
    for (const auto& [h, p] : UiPanels()) {
        // Only the panel itself and its tab pages; a top panel's parent is 0.
        if (h != panel && p.parent != panel) continue;
        QJsonArray groups;
        for (const UiGroup& g : p.groups) groups.append(Place(g.frame));
        // A page's window is placed inside its tab and is compared. The top window is not, since
        // its place on the screen is left out.
        out[QtText(p.name)] = QJsonObject{{"groups", groups}, {"page", Place(p.parent ? p.window : nullptr)}};
        for (const auto& [id, c] : p.controls)
            out[QtText(c.name) + " widgets"] = QJsonArray{Place(c.widget), Place(c.label)};
    }
    return QJsonDocument(out).toJson().toStdString();
}

// The number of a control of the panel loaded from kLaterResource (one at a time).
int LaterId(const char* name)
{
    // The panel is not wanted; names are looked up across all panels, hence one L panel loaded at
    // a time.
    int id = 0;
    FindCtrlByName(name, nullptr, &id);
    return id;
}

// The handle of page page of L_TAB, or 0 when the lookup fails.
int LaterPage(int panel, int page)
{
    int handle = 0;
    GetPanelHandleFromTabPage(panel, LaterId("L_TAB"), page, &handle);
    return handle;
}

// Whatever is done to a panel before its first display shows as it would have on a panel
// built at its load. Dimming and hiding go to the control's record and leave the panel
// without widgets; everything else builds it first.
TEST(PanelsBuiltOnFirstUse, WhatWasDoneBeforeTheFirstDisplayShowsAsOnAPanelBuiltAtItsLoad)
{
    StartKestaPanels();
    using Steps = std::function<void(int panel)>;
    // Ignores the panel: names are unique while one L panel is loaded.
    const auto id = [](int, const char* name) { return LaterId(name); };
    const struct {
        const char* name;
        Steps steps;
        bool leavesUnbuilt;
    } rows[] = {
        {"nothing", [](int) {}, true},
        {"values set",
         [&](int p) {
             SetCtrlVal(p, id(p, "L_TEXT"), "42");
             SetCtrlVal(p, id(p, "L_NUM"), 7);
             SetCtrlVal(p, id(p, "L_SWITCH"), 1);
             SetCtrlVal(p, id(p, "L_RING"), 5);
             SetCtrlVal(p, id(p, "L_LAMP"), 1);
         },
         false},
        {"a value read", [&](int p) { CtrlText(p, id(p, "L_TEXT")); }, false},
        {"a page's value set", [&](int p) { SetCtrlVal(LaterPage(p, 1), id(LaterPage(p, 1), "L_P1"), "on page"); },
         false},
        {"dimmed, undimmed, hidden and shown",
         [&](int p) {
             SetCtrlAttribute(p, id(p, "L_BELOW"), ATTR_DIMMED, 1);
             SetCtrlAttribute(p, id(p, "L_SWITCH"), ATTR_DIMMED, 0);
             SetCtrlAttribute(p, id(p, "L_LAMP"), ATTR_VISIBLE, 1);
             SetCtrlAttribute(p, id(p, "L_RING"), ATTR_VISIBLE, 0);
         },
         true},
        {"a collapsing control hidden", [&](int p) { SetCtrlAttribute(p, id(p, "L_TEXT"), ATTR_VISIBLE, 0); }, true},
        {"a hidden page control dimmed",
         [&](int p) {
             int page = 0, control = 0;
             FindCtrlByName("L_P0", &page, &control);
             SetCtrlAttribute(page, control, ATTR_DIMMED, 1);
             SetCtrlAttribute(page, control, ATTR_VISIBLE, 0);
             (void)p;
         },
         true},
        {"other attributes set",
         [&](int p) {
             SetCtrlAttribute(p, id(p, "L_BELOW"), ATTR_TEXT_COLOR, VAL_RED);
             SetCtrlAttribute(p, id(p, "L_BUTTON"), ATTR_LABEL_TEXT, "Again");
             SetCtrlAttribute(p, id(p, "L_NUM"), ATTR_LABEL_TEXT, "Count");
             SetCtrlAttribute(p, id(p, "L_RING"), ATTR_WIDTH, 150);
             SetCtrlAttribute(p, id(p, "L_TEXT"), ATTR_MAX_ENTRY_LENGTH, 3);
             SetCtrlVal(p, id(p, "L_TEXT"), "12345");
         },
         false},
        {"list items changed",
         [&](int p) {
             InsertListItem(p, id(p, "L_LIST"), 0, "c", 30);
             DeleteListItem(p, id(p, "L_LIST"), 2, 1);
             SetCtrlIndex(p, id(p, "L_LIST"), 1);
             InsertListItem(p, id(p, "L_RING"), -1, "nine", 9);
             SetCtrlVal(p, id(p, "L_RING"), 9);
         },
         false},
        {"text-box lines",
         [&](int p) {
             ResetTextBox(p, id(p, "L_BOX"), "one\ntwo");
             InsertTextBoxLine(p, id(p, "L_BOX"), 0, "first");
             InsertTextBoxLine(p, id(p, "L_BOX"), -1, "last");
         },
         false},
        {"tab pages",
         [&](int p) {
             SetActiveTabPage(p, id(p, "L_TAB"), 1);
             SetTabPageAttribute(p, id(p, "L_TAB"), 0, ATTR_DIMMED, 1);
         },
         false},
        {"the title",
         [](int p) {
             SetPanelAttribute(p, ATTR_TITLE, "Renamed");
             SetPanelAttribute(p, ATTR_PANEL_EXPERT, 1);
         },
         false},
    };
    // Each row runs twice. First it runs on a panel built straight after its load, to record what
    // is shown. Then it runs on a fresh load left unbuilt, which must show the same once
    // displayed.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int atLoad = LoadWith(kLaterResource, kLaterPanel);
        ASSERT_GT(atLoad, 0) << GetLoadPanelError();
        // Asking for the window builds the panel, so this first load becomes the reference built
        // at its load.
        ASSERT_NE(UiPanelWindow(atLoad), nullptr);
        row.steps(atLoad);
        DisplayPanel(atLoad);
        const std::string expected = Shown(atLoad);
        HidePanel(atLoad);
        DiscardPanel(atLoad);

        const int later = LoadWith(kLaterResource, kLaterPanel);
        ASSERT_GT(later, 0) << GetLoadPanelError();
        // A fresh load with no timer starts without widgets; the steps must then build it or not,
        // as the row says.
        EXPECT_FALSE(Built(later));
        row.steps(later);
        EXPECT_EQ(Built(later), !row.leavesUnbuilt);
        DisplayPanel(later);
        EXPECT_TRUE(Built(later));
        EXPECT_EQ(Shown(later), expected);
        HidePanel(later);
        DiscardPanel(later);
        // Lets the discarded panel's widgets go before the next row loads id 9 again.
        ProcessEventsFor(0);
    }
}

TEST(PanelsBuiltOnFirstUse, TheRecordAnswersWithoutBuilding)
{
    StartKestaPanels();
    const int later = LoadWith(kLaterResource, kLaterPanel);
    ASSERT_GT(later, 0) << GetLoadPanelError();
    int page = 0, control = 0, v = -1;
    // Finding a page control by name needs only the records.
    ASSERT_EQ(FindCtrlByName("L_P1", &page, &control), 0);
    // The resource's dimmed and hidden flags answer from the record, and a bad id is caught there
    // too, all without building.
    EXPECT_EQ(GetCtrlAttribute(later, LaterId("L_SWITCH"), ATTR_DIMMED, v), 0);
    EXPECT_EQ(v, 1) << "as the resource gives it";
    EXPECT_EQ(GetCtrlAttribute(later, LaterId("L_LAMP"), ATTR_VISIBLE, v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(SetCtrlAttribute(later, 12345, ATTR_DIMMED, 1), UIE_BAD_CONTROL);
    EXPECT_FALSE(Built(later));
    // A page keeps the handle it had before its panel was built.
    EXPECT_EQ(LaterPage(later, 1), page);
    EXPECT_TRUE(Built(later));
    DiscardPanel(later);
}

// A panel never built goes, with its pages, without a trace.
TEST(PanelsBuiltOnFirstUse, DiscardingAPanelNeverBuilt)
{
    // The page handle is taken before the discard, to show that it goes with the panel.
    StartKestaPanels();
    const int later = LoadWith(kLaterResource, kLaterPanel);
    ASSERT_GT(later, 0) << GetLoadPanelError();
    int page = 0, control = 0;
    ASSERT_EQ(FindCtrlByName("L_P0", &page, &control), 0);
    EXPECT_EQ(DiscardPanel(later), 0);
    EXPECT_EQ(FindUiPanel(later, UiNeed::Record), nullptr);
    EXPECT_EQ(FindUiPanel(page, UiNeed::Record), nullptr);
    EXPECT_EQ(SetCtrlVal(page, control, "x"), UIE_BAD_PANEL);
    EXPECT_EQ(DisplayPanel(later), UIE_BAD_PANEL);
    EXPECT_EQ(DiscardPanel(later), UIE_BAD_PANEL);
    // Nonzero: the page control's name is no longer known.
    EXPECT_NE(FindCtrlByName("L_P0", &page, &control), 0);
}

// A timer ticks from the load on, shown or not: its panel is built at once.
TEST(PanelsBuiltOnFirstUse, APanelWithATimerIsBuiltAtItsLoadAndTicksUnseen)
{
    StartKestaPanels();
    const int ticking = LoadWith(kTestResource);
    ASSERT_GT(ticking, 0) << GetLoadPanelError();
    // Built at its load, unlike the panels above, because its timer must tick whether shown or
    // not.
    EXPECT_TRUE(Built(ticking));
    int timer = 0;
    FindCtrlByName("T_TIMER", nullptr, &timer);
    SetCtrlAttribute(ticking, timer, ATTR_DIMMED, 0);
    gEvents.clear();
    // Up to 2 s of 10 ms turns, stopping at the first tick, with the panel never displayed.
    for (int i = 0; i < 200 && gEvents.empty(); ++i) ProcessEventsFor(10);
    ASSERT_FALSE(gEvents.empty());
    EXPECT_EQ(gEvents.front(), (Event{ticking, timer, EVENT_TIMER_TICK}));
    DiscardPanel(ticking);
    ProcessEventsFor(0);
}

TEST(Resource, BadResourcesGiveANegativeHandle)
{
    StartKestaPanels();
    // A valid button bound to "record", so every registered callback is carried and only each
    // row's own flaw fails the load.
    const std::string control = R"({"name": "X", "kind": "button", "rect": [0, 0, 10, 10], "callback": "record"})";
    // Panel 7 with the given controls; extra is spliced in as further panel fields before the
    // controls.
    const auto panelWith = [](const std::string& controls, const std::string& extra = "") {
        return R"({"panels": [{"id": 7, "name": "T", "width": 100, "height": 100)" + extra + R"(, "controls": [)" +
               controls + "]}]}";
    };
    // Each row's text is loaded as panel id. Rows with known names check them against the
    // program's control list: ABOUT_TEXT may not sit on panel 7, must keep its kind on ABOUT, and
    // may not be missing there.
    const struct {
        const char* what;
        std::string text;
        int id;
        const char* reason = nullptr;  // a part of GetLoadPanelError, where it matters
    } rows[] = {
        {"not JSON", "{\"panels\": [", 7},
        {"empty file", "", 7},
        {"no panel list", "{}", 7},
        {"panel absent", panelWith(control), 8},
        {"unknown kind", panelWith(R"({"name": "X", "kind": "slider", "rect": [0, 0, 10, 10]})"), 7},
        {"unknown callback",
         panelWith(R"({"name": "X", "kind": "button", "rect": [0, 0, 10, 10], "callback": "nope"})"), 7},
        {"name twice", panelWith(control + "," + control), 7},
        {"no rect", panelWith(R"({"name": "X", "kind": "button"})"), 7},
        {"text as number", panelWith(R"({"name": "X", "kind": "button", "rect": [0, 0, 10, 10], "label": 3})"), 7},
        {"unknown shortcut",
         panelWith(
             R"({"name": "X", "kind": "button", "rect": [0, 0, 10, 10], "callback": "record", "shortcut": "Ctrl+Nope"})"),
         7, "control X: unknown shortcut \"Ctrl+Nope\""},
        {"unknown stretch",
         panelWith(R"({"name": "X", "kind": "button", "rect": [0, 0, 10, 10], "callback": "record", "stretch": "up"})"),
         7, "control X: unknown \"stretch\" \"up\""},
        {"close control absent", panelWith(control, R"(, "close": "Y")"), 7},
        {"known control on another panel",
         panelWith(R"({"name": "ABOUT_TEXT", "kind": "textbox", "rect": [0, 0, 10, 10]})"), 7},
        {"known control of another kind",
         R"({"panels": [{"id": 1, "name": "ABOUT", "width": 100, "height": 100, "controls": [{"name": "ABOUT_TEXT", "kind": "text", "rect": [0, 0, 10, 10]}]}]})",
         1},
        {"known control missing",
         R"({"panels": [{"id": 1, "name": "ABOUT", "width": 100, "height": 100, "controls": []}]})", 1},
        // Sizes and places a screen can hold: 100000 px crashed Qt's painting, 3000000 px
        // never finished loading.
        {"panel 100000 px wide",
         R"({"panels": [{"id": 7, "name": "T", "width": 100000, "height": 100, "controls": [)" + control + "]}]}", 7,
         "panel 7: \"width\" and \"height\" must be 1 to 10000 px"},
        {"panel 0 px high",
         R"({"panels": [{"id": 7, "name": "T", "width": 100, "height": 0, "controls": [)" + control + "]}]}", 7,
         "must be 1 to 10000 px"},
        {"control 3000000 px high",
         panelWith(R"({"name": "X", "kind": "button", "rect": [0, 0, 10, 3000000], "callback": "record"})"), 7,
         "control X: \"rect\" must place x and y within 0 to 10000 px"},
        {"control left of the panel",
         panelWith(R"({"name": "X", "kind": "button", "rect": [-5, 0, 10, 10], "callback": "record"})"), 7,
         "\"rect\" must place"},
        {"group 20000 px down", panelWith(control, R"(, "groups": [{"label": "G", "rect": [0, 20000, 10, 10]}])"), 7,
         "\"rect\" must place"},
        {"label 50000 px wide",
         panelWith(
             R"({"name": "X", "kind": "button", "rect": [0, 0, 10, 10], "callback": "record", "labelAt": "left", "labelWidth": 50000})"),
         7, "\"labelWidth\" must be 0 to 10000 px"},
        // Every callback the program registers must be bound, the timer's above all.
        {"timer without callback", panelWith(control + R"(, {"name": "TICK", "kind": "timer", "interval": 10})"), 7,
         "a timer needs a callback"},
        {"callback bound to no control", panelWith(R"({"name": "X", "kind": "button", "rect": [0, 0, 10, 10]})"), 7,
         "no control carries the callback \"record\""},
    };
    // Every row must give UIE_RESOURCE. Only where reason is set is the error text searched for
    // that part.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(LoadWith(row.text, row.id), UIE_RESOURCE);
        if (row.reason) {
            EXPECT_NE(GetLoadPanelError().find(row.reason), std::string::npos) << GetLoadPanelError();
        }
    }
    // A file that cannot be opened also gives UIE_RESOURCE, with a reason.
    EXPECT_EQ(LoadPanel(0, "/nonexistent/KestaService.uir", PANEL_MAIN), UIE_RESOURCE);
    EXPECT_FALSE(GetLoadPanelError().empty());
    // The same builder with one valid control loads, so each failure above comes from that row's
    // flaw.
    const int ok = LoadWith(panelWith(control));
    EXPECT_GT(ok, 0) << GetLoadPanelError();
    DiscardPanel(ok);
}

// A program (or a test) that made a plain QCoreApplication first: the toolkit says so at its
// start instead of every panel load failing later. Qt allows one application per process, so
// this runs in a fresh child process, which makes no other application before it.
// Exits 0 when start-up and the panel load both refuse, 1 otherwise.
[[noreturn]] void StartOnACoreApplication()
{
    // Static because the application object keeps using argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "kesta-test";
    static char* argv[] = {name, nullptr};
    QCoreApplication core(argc, argv);
    // InitCVIRTE returning 0 is its refusal. The load must also refuse, with UIE_NO_ENGINE and a
    // reason naming "no widgets".
    const bool refused = InitCVIRTE(argc, argv) == 0;
    const bool loadRefused = LoadPanel(0, kPanelResourceFile, PANEL_MAIN) == UIE_NO_ENGINE &&
                             GetLoadPanelError().find("no widgets") != std::string::npos;
    std::exit(refused && loadRefused ? 0 : 1);
}

TEST(StartUp, RefusesAnApplicationWithoutWidgets)
{
    // The threadsafe style starts the child by running the test binary again, so it has made no
    // application before this one. EXPECT_EXIT matches the pattern against the child's stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartOnACoreApplication(), ::testing::ExitedWithCode(0),
                "needs a widget application \\(QApplication\\), but a QCoreApplication was made");
}

}  // namespace
