// The panel resource "KestaService.uir": a JSON text that describes each panel, its
// labelled groups and its controls (name, kind, place, label, choices, initial state and
// callback name).
//
// The reader only checks and describes; userint.cpp builds the windows from the result.
// Format (all places in pixels, rect = [x, y, width, height] relative to the panel or
// tab page that holds the control):
//
//   {"panels": [{"id": 3, "name": "MAIN", "title": "...", "width": 1280, "height": 800,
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
//   pages [{"label": "...", "groups": [...], "controls": [...]}, ...] (tab).
// "close" names the control whose commit the window's close button delivers.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/userint.h"

enum class LabelPlace { Top, Left, Right };

struct ResourceRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct ResourceItem {
    int value = 0;
    std::string label;
};

struct ResourceGroup {
    std::string label;
    ResourceRect rect;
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
    std::string callbackName;      // empty: no callback
    CtrlCallbackPtr callback = nullptr;
    bool hidden = false;
    bool dimmed = false;
    bool readOnly = false;
    int maxLength = 0;             // 0: no limit of our own
    int minimum = 0, maximum = 0;  // numeric
    int value = 0;                 // numeric
    std::vector<ResourceItem> items;
    int intervalMs = 0;            // timer
    std::vector<ResourcePage> pages;
};

struct ResourcePage {
    std::string label;
    std::vector<ResourceGroup> groups;
    std::vector<ResourceControl> controls;
};

struct ResourcePanel {
    int id = 0;
    std::string name;   // MAIN, DIAG, ABOUT: how scripts and dumps name the panel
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

// The resource's word for a kind ("text", "numeric", ...), and back (false when unknown).
std::string_view CtrlKindName(CtrlKind kind);
bool CtrlKindFromName(std::string_view name, CtrlKind& kind);
