// The toolkit's record of the loaded panels, tab pages and controls, and the look-up from
// (panel handle, control number) to them. Shared by the toolkit's own files and by the
// operator-script runner (automation/); the program's code addresses controls through
// toolkit/userint.h only.
#pragma once

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/resource.h"
#include "toolkit/userint.h"

class GroupFrame;
class LabelWidget;
class QTimer;
class QWidget;

struct UiControl {
    int id = 0;
    std::string name;
    CtrlKind kind = CtrlKind::Text;
    int panel = 0;                 // handle of the panel or tab page that holds it
    QWidget* widget = nullptr;     // none for a timer
    LabelWidget* label = nullptr;  // own label of fields, rings, lists, lamps, boxes, canvases
    QTimer* timer = nullptr;
    LabelPlace labelAt = LabelPlace::Top;
    int labelWidth = 0;
    CtrlCallbackPtr callback = nullptr;
    std::string callbackName;
    bool dimmed = false;
    bool visible = true;
    int textColor = VAL_BLACK;
    bool edited = false;             // text: the operator typed since the last commit
    std::vector<std::string> lines;  // text box, line 0 on top; banner: its headline, then details
    std::vector<int> pageHandles;    // tab
    ResourceRect place;              // where the resource puts it, before stretch and collapse
    int stretch = 0, follow = 0;     // kAnchor bits (toolkit/resource.h)
    bool collapse = false;           // while hidden, the rows below it in its group move up
    std::string tooltip;             // as shown, with the shortcut
    int entryChars = VAL_ENTRY_ANY;  // text: what the operator may type
    int marks = 0;                   // VAL_MARK_* bits
    std::string markNote;            // the line added below the tooltip
    QWidget* markBar = nullptr;      // the differs mark, beside the widget; made when first needed
    std::string contextText;         // the context menu's own entry, and what it calls
    ContextActionPtr contextAction = nullptr;
};

struct UiGroup {
    GroupFrame* frame = nullptr;
    ResourceGroup place;
};

struct UiPanel {
    int handle = 0;
    int resourceId = 0;  // 0 for a tab page
    std::string name;    // MAIN, DIAG, ABOUT; pages: MAIN.MAIN_SWITCH_TAB.<index>
    std::string title;
    QWidget* window = nullptr;   // top-level window, or the tab page's widget
    QWidget* surface = nullptr;  // what holds the controls: inside the window's scroll area,
                                 // or the tab page's widget
    int width = 0, height = 0;   // the panel's size in the resource (0 for a tab page)
    std::vector<UiGroup> groups;
    int parent = 0;  // tab page: handle of the panel that holds the tab
    int tabControl = 0;
    int pageIndex = -1;
    bool shown = false;
    bool expert = false;
    bool dimmed = false;  // tab page
    std::string closeControl;
    int openWidth = 0, openHeight = 0;  // the window's first size: the panel's, or the screen's room at load
    std::map<int, UiControl> controls;
    // A top-level panel whose widgets are not made yet: what its resource says of them. Empty
    // once they are made (see FindUiPanel).
    std::unique_ptr<const ResourcePanel> unbuilt;
};

// Every loaded panel and tab page, by handle. A panel loaded but never used has its record
// here (names, kinds, callbacks, places, dimmed and visible) but no widgets yet: whatever
// reads a widget gets the panel through FindUiPanel or LookupCtrl, which make them first.
std::map<int, UiPanel>& UiPanels();
// A handle for a new panel or tab page; handles are never given twice in a run.
int NewPanelHandle();

// What a look-up needs of a panel whose widgets are not made yet: its widgets, made at the
// look-up with those of every page in it, or its record alone, left as it is.
enum class UiNeed { Widgets, Record };

// The panel or tab page, or nullptr.
UiPanel* FindUiPanel(int handle, UiNeed need = UiNeed::Widgets);
QWidget* UiPanelWindow(int panel);
// Makes the widgets of a top-level panel that has none yet, as its record says they are now
// (toolkit/build.cpp). The panel counts as built from the start of the call on, so that the
// look-ups made while building never build it again.
void UiBuildPanel(UiPanel& panel);
// Puts the surface's controls, labels and groups where the resource, the surface's size and
// the hidden collapsing rows say (toolkit/layout.cpp).
void UiLayoutSurface(const UiPanel& surface);

// Finds the control: 0 with it in out, or UIE_BAD_PANEL / UIE_BAD_CONTROL.
int LookupCtrl(int panel, int control, UiControl*& out, UiNeed need = UiNeed::Widgets);
const UiControl* FindUiControl(int panel, int control);

// Runs f on the control, or returns why there is none.
template <class F>
int WithCtrl(int panel, int control, F&& f, UiNeed need = UiNeed::Widgets)
{
    UiControl* c = nullptr;
    if (const int rc = LookupCtrl(panel, control, c, need); rc < 0) return rc;
    return f(*c);
}

// The control's widget as the class its kind makes.
template <class W>
W* As(const UiControl& c)
{
    return static_cast<W*>(c.widget);
}

inline QString QtText(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string StdText(const QString& s) { return s.toStdString(); }
