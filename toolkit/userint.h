// The panel toolkit: panels, controls, popups and the event loop, on Qt Widgets.
//
// Everything above this layer addresses controls as (panel handle, control number)
// and never sees a Qt type. Panels come from the resource "KestaService.uir"
// (see toolkit/resource.h). All calls run on the one user-interface thread.
//
// Results follow one rule: 0 or a positive value (a handle, a count) on success,
// a negative UIE_ code on failure.
//
// Behind it: registry (the loaded panels and controls), kinds (one row per control kind:
// how it is made, read and written), engine (start-up, the event loop, the run-time
// options hook), build (loading and showing panels), values, popups.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "model/regularFile.h"

// ---- results ------------------------------------------------------------------------
inline constexpr int UIE_NO_ERROR = 0;
inline constexpr int UIE_BAD_PANEL = -1;      // no such panel handle
inline constexpr int UIE_BAD_CONTROL = -2;    // no such control on that panel
inline constexpr int UIE_BAD_ATTRIBUTE = -3;  // attribute not offered by that control kind
inline constexpr int UIE_BAD_INDEX = -4;      // list, text box or tab index out of range
inline constexpr int UIE_RESOURCE = -5;       // resource file missing, malformed or incomplete
inline constexpr int UIE_NO_ENGINE = -6;      // InitCVIRTE has not run
inline constexpr int UIE_BAD_KIND = -7;       // value or operation not offered by that control kind
inline constexpr int UIE_BAD_ARGUMENT = -8;   // a required pointer is null, or a value cannot be read
inline constexpr int UIE_FILE = -9;           // a file could not be written

// ---- events -------------------------------------------------------------------------
inline constexpr int EVENT_NONE = 0;
inline constexpr int EVENT_COMMIT = 1;      // the operator completed an action on the control
inline constexpr int EVENT_TIMER_TICK = 2;  // the timer control fired
inline constexpr int EVENT_GOT_FOCUS = 3;
inline constexpr int EVENT_LOST_FOCUS = 4;
inline constexpr int EVENT_VAL_CHANGED = 5;  // value changed while the operator is still editing
inline constexpr int EVENT_RING_OPENED = 6;  // the operator opened a ring's list of choices

// (panel, control, event, callback data, event data 1, event data 2) -> 0
using CtrlCallbackPtr = int (*)(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

struct CallbackBinding {
    std::string_view name;
    CtrlCallbackPtr function;
};

// Tells the loader which function each callback name in the resource means.
// Must be called before LoadPanel; the table must outlive every loaded panel.
void RegisterCallbacks(std::span<const CallbackBinding> table);

// ---- engine and panels --------------------------------------------------------------
// Starts the toolkit (creates the Qt application) with the program's arguments.
// Returns 1 on success (also when it has run before), 0 on failure, among them an application
// object made before it that is no QApplication, which panels could not live in (stderr says
// so). The run-time options of the hook the program installed (toolkit/engine.h; the operator
// scripts' --script FILE) are taken out here; everything else goes to Qt.
int InitCVIRTE(void* moduleHandle, char** argv, int reserved);
int InitCVIRTE(int argc, char** argv);

// Loads resource panel resourceId from file (absolute, or relative to the program's
// directory; a relative one missing there is taken from the installed data folder,
// ../share/kestaservice from the program's folder). Returns a positive panel handle, or a negative UIE_ code
// when the file is missing or malformed, the panel is absent, a control the code
// names is missing or of another kind, or a callback name is unknown.
int LoadPanel(int parentPanel, std::string_view file, int resourceId);
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);

// Runs the event loop until QuitUserInterface is called; returns the value given to it.
int RunUserInterface();
int QuitUserInterface(int returnCode);

// Runs the event loop for about ms milliseconds (0: process what is pending), then returns.
void ProcessEventsFor(int ms);

using DeferredCallbackPtr = void (*)(void* callbackData);
// Has the event loop call callback(callbackData) on this thread once the current callback
// has returned, after the events already waiting. Returns 0, UIE_NO_ENGINE before InitCVIRTE,
// UIE_BAD_ARGUMENT for a null callback.
int PostDeferredCall(DeferredCallbackPtr callback, void* callbackData);

// ---- values -------------------------------------------------------------------------
// Text controls hold text; numeric, switch, ring, indicator hold an int (a ring its
// selected choice's value); a list's value is the selected item's value.
// Reading a text control as a number parses it as decimal; writing a number to a
// text control formats it as decimal. Setting a value never fires a callback.
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, std::string_view text);
int SetCtrlVal(int panel, int control, const char* text);
int GetCtrlVal(int panel, int control, int& value);
int GetCtrlVal(int panel, int control, double& value);
int GetCtrlVal(int panel, int control, std::string& text);

// Reads a text control into a fixed buffer, cutting the text to N - 1 characters.
template <std::size_t N>
int GetCtrlVal(int panel, int control, char (&buffer)[N])
{
    static_assert(N > 0);
    std::string text;
    const int rc = GetCtrlVal(panel, control, text);
    if (rc < 0) return rc;
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return rc;
}

// ---- attributes ---------------------------------------------------------------------
inline constexpr int ATTR_DIMMED = 1;             // int 0/1
inline constexpr int ATTR_VISIBLE = 2;            // int 0/1: the control's own state, shown panel or not
inline constexpr int ATTR_LABEL_TEXT = 3;         // text
inline constexpr int ATTR_TEXT_COLOR = 4;         // int 0xRRGGBB
inline constexpr int ATTR_CTRL_VAL = 5;           // int: an indicator's on/off state (same as its value)
inline constexpr int ATTR_PEN_COLOR = 6;          // canvas, int 0xRRGGBB
inline constexpr int ATTR_XSCALING = 7;           // canvas, double: pixels per drawing unit
inline constexpr int ATTR_YSCALING = 8;           // canvas, double
inline constexpr int ATTR_WIDTH = 9;              // int, pixels
inline constexpr int ATTR_HEIGHT = 10;            // int, pixels
inline constexpr int ATTR_MAX_ENTRY_LENGTH = 11;  // text, int: characters the operator can enter
inline constexpr int ATTR_INTERVAL = 12;          // timer, int: milliseconds between ticks (> 0); setting
                                                  // it starts the wait for the next tick afresh
inline constexpr int ATTR_ENTRY_CHARS = 13;       // text, int VAL_ENTRY_*: what the operator may type
inline constexpr int ATTR_MARKS = 14;             // int, VAL_MARK_* bits: how the control is marked
inline constexpr int ATTR_MARK_NOTE = 15;         // text: a line added below the tooltip ("": none)

// What a text control lets the operator type; the program's own texts (SetCtrlVal) are never
// refused. A keystroke or paste that adds a character outside the set is refused whole;
// removing characters is always allowed, so a field the program filled with a word can
// still be cleared by hand.
inline constexpr int VAL_ENTRY_ANY = 0;
inline constexpr int VAL_ENTRY_WHOLE = 1;    // digits, a sign, blanks
inline constexpr int VAL_ENTRY_DECIMAL = 2;  // as whole, and a decimal point
inline constexpr int VAL_ENTRY_REAL = 3;     // as decimal, and an exponent (e, E)
inline constexpr int VAL_ENTRY_HEX = 4;      // hexadecimal digits only

// Marks. Corrected: the program changed what the operator entered (amber background); the
// toolkit takes it off at the operator's next edit of the control. Differs: the value is not
// the one it is compared with (a blue bar at the control's left).
inline constexpr int VAL_MARK_CORRECTED = 1;
inline constexpr int VAL_MARK_DIFFERS = 2;

// Banner, int: how the text reads, which sets its colours (grey, blue, green, amber, red).
inline constexpr int ATTR_BANNER_TONE = 13;
inline constexpr int VAL_TONE_NONE = 0;
inline constexpr int VAL_TONE_INFO = 1;
inline constexpr int VAL_TONE_GOOD = 2;
inline constexpr int VAL_TONE_WARNING = 3;
inline constexpr int VAL_TONE_BAD = 4;

inline constexpr int VAL_RED = 0xFF0000;
inline constexpr int VAL_BLACK = 0x000000;

int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, double value);
int SetCtrlAttribute(int panel, int control, int attribute, std::string_view text);
int GetCtrlAttribute(int panel, int control, int attribute, int& value);
int GetCtrlAttribute(int panel, int control, int attribute, double& value);
int GetCtrlAttribute(int panel, int control, int attribute, std::string& text);

// Panel attributes. ATTR_PANEL_EXPERT (580) turns on the main panel's expert view,
// set when the highest access level is entered.
inline constexpr int ATTR_PANEL_EXPERT = 580;
inline constexpr int ATTR_PANEL_VISIBLE = 581;  // read only
// The panel's title (text); the expert view adds its mark behind it.
inline constexpr int ATTR_TITLE = 582;
int SetPanelAttribute(int panel, int attribute, int value);
int SetPanelAttribute(int panel, int attribute, std::string_view text);
int GetPanelAttribute(int panel, int attribute, int& value);
// ATTR_TITLE: the title as given; ATTR_WINDOW_TITLE: the window's title as shown.
inline constexpr int ATTR_WINDOW_TITLE = 583;  // read only
int GetPanelAttribute(int panel, int attribute, std::string& text);

// ---- tab control --------------------------------------------------------------------
int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int* pageHandle);
int SetActiveTabPage(int panel, int tabControl, int pageIndex);
int GetActiveTabPage(int panel, int tabControl, int* pageIndex);
int SetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int value);
int GetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int& value);

// ---- list box (indices from 0) ------------------------------------------------------
int InsertListItem(int panel, int control, int index, std::string_view label, int value);  // -1 appends
int ReplaceListItem(int panel, int control, int index, std::string_view label, int value);
int DeleteListItem(int panel, int control, int index, int count);  // count -1: to the end
int GetNumListItems(int panel, int control, int* count);
int GetCtrlIndex(int panel, int control, int* index);  // -1 when the list is empty
int SetCtrlIndex(int panel, int control, int index);
int GetLabelFromIndex(int panel, int control, int index, std::string& label);
int GetValueFromIndex(int panel, int control, int index, int* value);
// The list operations above work on rings too (their choices are items).

// ---- text box (line 0 on top) -------------------------------------------------------
int InsertTextBoxLine(int panel, int control, int index, std::string_view text);
int ResetTextBox(int panel, int control, std::string_view text);  // replaces everything; "" empties it
int GetNumTextBoxLines(int panel, int control, int* count);
int GetTextBoxLine(int panel, int control, int index, std::string& text);

// ---- canvas -------------------------------------------------------------------------
struct Rect {
    int top, left, height, width;
};
struct Point {
    int x, y;
};
constexpr Rect MakeRect(int top, int left, int height, int width) { return {top, left, height, width}; }
constexpr Point MakePoint(int x, int y) { return {x, y}; }

inline constexpr int VAL_DRAW_FRAME = 1;
inline constexpr int VAL_DRAW_INTERIOR = 2;
inline constexpr int VAL_DRAW_FRAME_AND_INTERIOR = 3;  // fills with the pen colour and forgets earlier drawing

// Coordinates are drawing units, mapped to pixels by the canvas's scaling.
int CanvasDrawRect(int panel, int control, Rect rect, int drawMode);
int CanvasDrawLine(int panel, int control, Point from, Point to);

struct CanvasOp {
    enum class Kind { Rect, Line } kind;
    int color;
    Rect rect;                                   // Kind::Rect
    Point from, to;                              // Kind::Line
    int drawMode = VAL_DRAW_FRAME_AND_INTERIOR;  // Kind::Rect
};
// What the canvas holds since its last full repaint, in drawing order.
int GetCanvasOps(int panel, int control, std::vector<CanvasOp>& ops);

// ---- chart --------------------------------------------------------------------------
// A chart holds series of points (time in seconds, value) on one shared time line. Value
// series are drawn against the left or the right axis; on/off series are stacked in a strip
// under them, one band each, on whenever the value is not 0. A value that is not a number
// leaves a point out of the drawing but still counts as one of the series' points.
enum class ChartAxis { Left, Right, OnOff };

struct ChartSeriesSpec {
    std::string_view name;
    ChartAxis axis;
};

struct ChartLayout {
    std::string_view timeTitle;  // title of the time axis, with its unit
    std::string_view leftTitle;  // titles of the two value axes, with their units
    std::string_view rightTitle;
    std::span<const ChartSeriesSpec> series;
};

struct ChartSeriesState {
    std::string name;
    int points = 0;
    bool visible = true;
};

// The chart's drawing is loaded when the chart is first shown. Until then its state is
// kChartPlotNotShown; then kChartPlotReady, or why it cannot be drawn (the chart shows that
// in its place and keeps taking points all the same).
inline constexpr std::string_view kChartPlotReady = "ready";
inline constexpr std::string_view kChartPlotNotShown = "not shown yet";

struct ChartState {
    std::vector<ChartSeriesState> series;
    bool paused = false;
    bool review = false;
    double spanSeconds = 0;
    std::string plot;
};

// Gives the chart its axes and series, and empties it.
int ChartSetup(int panel, int control, const ChartLayout& layout);
// Appends one point to every series at time seconds: values holds one value per series, in
// the order of the layout. Times must not run backwards (UIE_BAD_ARGUMENT). Costs no drawing:
// the chart redraws itself at most 10 times a second.
int ChartAppend(int panel, int control, double seconds, std::span<const double> values);
// Forgets every point, and leaves review.
int ChartClear(int panel, int control);
// Live view: how many seconds up to the newest point are shown (> 0).
int ChartSetSpan(int panel, int control, double seconds);
// A paused chart keeps its view while points are still appended.
int ChartSetPaused(int panel, int control, int paused);
// Review (1): the whole time line is shown, and the operator can zoom (mouse wheel, or drag
// out a range) and scroll (the bar under the chart). 0: the view follows the newest point.
int ChartSetReview(int panel, int control, int review);
int ChartSetSeriesVisible(int panel, int control, int series, int visible);
int GetChartState(int panel, int control, ChartState& state);
// The points of one series, oldest first.
int GetChartPoints(int panel, int control, int series, std::vector<std::pair<double, double>>& points);

// ---- popups -------------------------------------------------------------------------
inline constexpr int VAL_LOAD_BUTTON = 0;
inline constexpr int VAL_SAVE_BUTTON = 1;
inline constexpr int VAL_SELECT_BUTTON = 2;

// Waits for the operator to acknowledge.
int MessagePopup(std::string_view title, std::string_view message);

// Asks a question with the buttons Yes and No. Returns 1 for yes, 0 for no (closing the
// popup counts as no). unansweredYes is the answer of an answerer with no answer queued (an
// operator script): no for a question whose yes must be given on purpose.
int ConfirmPopup(std::string_view title, std::string_view message, bool unansweredYes = true);

// One row of a review: a field, its value now and the value it is to take.
struct ReviewRow {
    std::string label;
    std::string before;
    std::string after;
    std::string unit;
    std::string note;  // why the row is there when the operator did not edit it
};
// Asks whether to go on with what a table of rows describes, warnings first. The answerer
// gets the whole as text, one line each. Returns 1 for yes (yesText's button), 0 for no.
int ReviewPopup(std::string_view title, std::string_view intro, const std::vector<std::string>& warnings,
                const std::vector<ReviewRow>& rows, std::string_view yesText, bool unansweredYes);
// The text an answerer gets for a review, and the dump shows.
std::string ReviewText(std::string_view intro, const std::vector<std::string>& warnings,
                       const std::vector<ReviewRow>& rows);

// Returns 1 when a file was chosen (its path in chosenPath), 0 when cancelled.
int FileSelectPopup(std::string_view defaultDirectory, std::string_view defaultPattern, std::string_view typeList,
                    std::string_view title, int buttonKind, int restrictDirectory, int restrictExtension,
                    int allowCancel, int allowMakeDirectory, std::string& chosenPath);

// Returns a negative value on failure, otherwise the number of files chosen
// (0 when cancelled), their paths in paths and the count in *count.
int MultiFileSelectPopup(std::string_view defaultDirectory, std::string_view defaultPattern, std::string_view typeList,
                         std::string_view title, int restrictDirectory, int restrictExtension, int allowCancel,
                         int* count, std::vector<std::string>& paths);

// The seam through which tests and operator scripts answer popups without a window.
// An unset member means: open the real dialog.
struct PopupAnswerer {
    std::function<void(std::string_view title, std::string_view message)> message;
    // Returns the chosen paths; empty means cancelled. multi tells the multi-file popup.
    std::function<std::vector<std::string>(std::string_view title, bool multi)> files;
    // Returns true for yes. Unset while message or files is set: the question's unanswered
    // answer (unansweredYes), so that an answerer written before questions existed keeps its
    // callers running.
    std::function<bool(std::string_view title, std::string_view message, bool unansweredYes)> confirm;
    // Where to save the next question's window as a PNG before it is answered ("": not at all).
    std::function<std::string()> questionImage;
};
void SetPopupAnswerer(PopupAnswerer answerer);
void ClearPopupAnswerer();

// ---- operator actions (used by the script runner and tests) ----------------------------
// Delivers a commit to the control's callback, as when the operator completes an action
// (a button press, a finished entry, a picked item, a flipped switch). Works on dimmed
// and hidden controls too.
int CommitCtrl(int panel, int control);

// Calls observer after every commit delivered to a control of any panel (by the operator,
// CommitCtrl or a script), whether the control has a callback or not. nullptr: none.
void SetCommitObserver(void (*observer)());

// Puts text into a text control as the operator's paste would arrive: the entry rule
// (ATTR_ENTRY_CHARS) is not applied, the corrected mark goes, and leaving the control
// completes the entry. No callback runs until the entry is completed (CommitCtrl).
// UIE_BAD_KIND for a control that holds no text.
int EnterCtrlText(int panel, int control, std::string_view text);

using ContextActionPtr = void (*)(int panel, int control);
// Gives the control's context menu (right click) an entry text that calls action; the
// fields keep their own editing entries above it. An empty text or a null action removes it.
int SetCtrlContextAction(int panel, int control, std::string_view text, ContextActionPtr action);
// Runs the control's context entry of that text, as choosing it does. UIE_BAD_ARGUMENT when
// the control has no such entry now.
int RunCtrlContextAction(int panel, int control, std::string_view text);

// Finds a control by its resource name on any loaded panel or tab page.
int FindCtrlByName(std::string_view name, int* panel, int* control);

// Every popup message shown so far in this run, oldest first.
struct PopupRecord {
    std::string title;
    std::string text;
};
const std::vector<PopupRecord>& GetPopupHistory();

// Renders the panel (shown or not) to a PNG file. Returns 0, or UIE_FILE.
int SavePanelImage(int panel, std::string_view pngPath);
// Renders one control as it looks now to a PNG file. Returns 0, or UIE_FILE.
int SaveCtrlImage(int panel, int control, std::string_view pngPath);

// Why the last LoadPanel failed (empty after a success).
const std::string& GetLoadPanelError();

// ---- utility ------------------------------------------------------------------------
// The program's directory, and the process's current directory, without a trailing separator.
int GetProjectDir(std::string& directory);
int GetDir(std::string& directory);
// The user's folder for data the program keeps ($XDG_DATA_HOME, by default
// ~/.local/share), without a trailing separator. UIE_FILE when there is none.
int GetUserDataDir(std::string& directory);
// Time of day of the PC clock.
int CVI_GetSystemTime(int* hours, int* minutes, int* seconds);

// The exit status that the run-time options ask the program to end with: 0, or 3 after
// an operator script (--script FILE) failed.
int RuntimeExitStatus();
