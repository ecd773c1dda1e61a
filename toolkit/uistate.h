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
};

struct UiPanel {
    int handle = 0;
    int resourceId = 0;             // 0 for a tab page
    std::string name;               // MAIN, DIAG, ABOUT; pages: MAIN.MAIN_SWITCH_TAB.<index>
    std::string title;
    QWidget* window = nullptr;      // top-level window, or the tab page's widget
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
