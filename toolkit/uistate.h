// The toolkit's own record of the loaded panels and their controls, shared by the
// toolkit's files (userint.cpp, the script runner). Nothing above toolkit/ includes it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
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
    int panel = 0;                  // handle of the panel or tab page that holds it
    QWidget* widget = nullptr;      // none for a timer
    LabelWidget* label = nullptr;   // own label of fields, rings, lists, lamps, boxes, canvases
    QTimer* timer = nullptr;
    LabelPlace labelAt = LabelPlace::Top;
    int labelWidth = 0;
    CtrlCallbackPtr callback = nullptr;
    std::string callbackName;
    bool dimmed = false;
    bool visible = true;
    int textColor = VAL_BLACK;
    bool edited = false;            // text: the operator typed since the last commit
    std::vector<std::string> lines; // text box, line 0 on top
    std::vector<int> pageHandles;   // tab
    ResourceRect place;             // where the resource puts it, before stretch and collapse
    int stretch = 0, follow = 0;    // kAnchor bits (toolkit/resource.h)
    bool collapse = false;          // while hidden, the rows below it in its group move up
    std::string tooltip;            // as shown, with the shortcut
};

struct UiGroup {
    GroupFrame* frame = nullptr;
    ResourceGroup place;
};

struct UiPanel {
    int handle = 0;
    int resourceId = 0;             // 0 for a tab page
    std::string name;               // MAIN, DIAG, ABOUT; pages: MAIN.MAIN_SWITCH_TAB.<index>
    std::string title;
    QWidget* window = nullptr;      // top-level window, or the tab page's widget
    QWidget* surface = nullptr;     // what holds the controls: inside the window's scroll area,
                                    // or the tab page's widget
    int width = 0, height = 0;      // the panel's size in the resource (0 for a tab page)
    std::vector<UiGroup> groups;
    int parent = 0;                 // tab page: handle of the panel that holds the tab
    int tabControl = 0;
    int pageIndex = -1;
    bool shown = false;
    bool expert = false;
    bool dimmed = false;            // tab page
    std::string closeControl;
    std::map<int, UiControl> controls;
};

// Every loaded panel and tab page, by handle.
std::map<int, UiPanel>& UiPanels();
UiPanel* FindUiPanel(int handle);
const UiControl* FindUiControl(int panel, int control);
int UiControlIntValue(const UiControl& c, int& value);
std::string UiControlLabel(const UiControl& c);
QWidget* UiPanelWindow(int panel);
// Puts the surface's controls, labels and groups where the resource, the surface's size and
// the hidden collapsing rows say (toolkit/layout.cpp).
void UiLayoutSurface(const UiPanel& surface);
// Puts a control's label beside or above it.
void UiPlaceLabel(const UiControl& c);
// True from QuitUserInterface until RunUserInterface has returned.
bool UiQuitRequested();
// Reads a whole regular file of at most maxBytes into text; false with the reason in why
// when it cannot be opened or read, is no regular file, or is larger.
bool UiReadWholeFile(const std::filesystem::path& path, std::string& text, std::size_t maxBytes, std::string& why);

// Takes the run-time options (--script FILE) out of args; false with a reason when one
// is malformed. Implemented by the script runner.
bool UiTakeRuntimeOptions(std::vector<std::string>& args, std::string& error);
// Starts the operator script, if one was given, once the event loop runs.
void UiStartRuntimeScript();
