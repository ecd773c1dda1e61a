// The panel resource "KestaService.uir": a JSON text that describes each panel, its
// labelled groups and its controls (name, kind, place, label, choices, initial state and
// callback name).
//
// The reader only checks and describes; userint.cpp builds the windows from the result.
// Format (all places in pixels, rect = [x, y, width, height] relative to the panel or
// tab page that holds the control):
//
//   {"panels": [{"id": 3, "name": "MAIN", "title": "...", "width": 1280, "height": 690,
//                "close": "MAIN_BTN_EXIT",
//                "groups":   [{"label": "...", "rect": [x, y, w, h]}],
//                "controls": [{"name": "MAIN_CRUISE_SPEED1", "kind": "text", "rect": [...],
//                              "label": "Cruise 1 (km/hr)", "labelAt": "top",
//                              "callback": "onCheckLimit", "maxLength": 11}, ...]}]}
//
// Control members besides name, kind and rect, all optional:
//   label, labelAt ("top", "left" or "right"), labelWidth (left/right labels),
//   callback, hidden, dimmed, readOnly, maxLength (text), range [min, max] and value
//   (numeric; value 1 also starts a switch on), items [[value, "label"], ...] (ring, list), interval (timer, ms),
//   pages [{"label": "...", "groups": [...], "controls": [...]}, ...] (tab),
//   tooltip (what the field is, its unit and range: shown on hovering, one text each so
//   that it can be translated), shortcut (a standard key by name, "Open", "Save", "Quit",
//   "HelpContents", or a key sequence such as "F5" or "Ctrl+W"), collapse (true: while
//   hidden, the controls below it in its group move up into its row).
// Controls and groups of a top-level panel: stretch ("width", "height" or "both": grows by
// the space the window has beyond the panel's size) and follow ("right", "bottom" or
// "both": moves by it). A control also moves as the group it lies in moves.
// "close" names the control whose commit the window's close button delivers.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/userint.h"

class QKeySequence;

enum class LabelPlace { Top, Left, Right };

struct ResourceRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct ResourceItem {
    int value = 0;
    std::string label;
};

// Which of a window's extra width and height an item takes: bit 0 the width, bit 1 the height.
inline constexpr int kAnchorWidth = 1;
inline constexpr int kAnchorHeight = 2;

struct ResourceGroup {
    std::string label;
    ResourceRect rect;
    int stretch = 0;  // kAnchor bits: grows by the window's extra width or height
    int follow = 0;   // kAnchor bits: moves by it
};

struct ResourcePage;

struct ResourceControl {
    std::string name;
    int id = 0;  // ControlId, or kFirstResourceOnlyControl and up
    CtrlKind kind = CtrlKind::Text;
    ResourceRect rect;
    std::string label;
    LabelPlace labelAt = LabelPlace::Top;
    int labelWidth = 0;
    std::string callbackName;  // empty: no callback
    CtrlCallbackPtr callback = nullptr;
    bool hidden = false;
    bool dimmed = false;
    bool readOnly = false;
    int maxLength = 0;             // 0: no limit of our own
    int minimum = 0, maximum = 0;  // numeric
    int value = 0;                 // numeric
    std::vector<ResourceItem> items;
    int intervalMs = 0;  // timer
    std::vector<ResourcePage> pages;
    std::string tooltip;
    std::string shortcut;  // as written in the resource; empty: none
    bool collapse = false;
    int stretch = 0, follow = 0;  // as for groups
};

struct ResourcePage {
    std::string label;
    std::vector<ResourceGroup> groups;
    std::vector<ResourceControl> controls;
};

struct ResourcePanel {
    int id = 0;
    std::string name;  // MAIN, DIAG, ABOUT: how scripts and dumps name the panel
    std::string title;
    int width = 0, height = 0;
    std::string closeControl;
    std::vector<ResourceGroup> groups;
    std::vector<ResourceControl> controls;
};

// Reads resource panel resourceId from the JSON text. Callback names are looked up in
// callbacks. Fails (UIE_RESOURCE, with a one-line reason in error) when the text is not
// valid JSON, the panel is absent, a member has the wrong type, a kind or callback name
// is unknown, a name appears twice in the file, a known control sits on another panel or
// page or has another kind, or a control that the code names is missing from the panel.
// Also when a place lies outside 0 to 10000 px or a width or height outside 1 to 10000
// px, a timer has no callback, or a callback of callbacks is bound to no control.
int ParseResource(std::string_view json, int resourceId, std::span<const CallbackBinding> callbacks,
                  ResourcePanel& panel, std::string& error);

// The two halves of ParseResource, for reading the file once for all its panels: every
// panel of the text in file order, with the checks that concern the whole file; then one
// panel taken out of them (it leaves the list) with the checks of that panel alone.
int ParseResourcePanels(std::string_view json, std::span<const CallbackBinding> callbacks,
                        std::vector<ResourcePanel>& panels, std::string& error);
int PickResourcePanel(std::vector<ResourcePanel>& panels, int resourceId, ResourcePanel& panel, std::string& error);

// The key sequence a resource shortcut names: a standard key by name ("Open", "Save",
// "Quit", "HelpContents") as the platform binds it, or one key with its modifiers in Qt's
// portable text ("F5", "Ctrl+W"). False when it names none. With a sequence to fill, a
// standard key needs the toolkit started; without one, only the text is checked.
bool ShortcutSequence(std::string_view shortcut, QKeySequence* sequence);

// The resource's word for a kind ("text", "numeric", ...), and back (false when unknown).
std::string_view CtrlKindName(CtrlKind kind);
bool CtrlKindFromName(std::string_view name, CtrlKind& kind);
