/*
 * Keeps the program-wide table of panels and tab pages by handle and resolves a handle, or a
 * handle and control number, to their records. Look-ups that need widgets climb from a tab page to
 * its top-level panel and build that panel first if it is still unbuilt; FindCtrlByName reads the
 * records as they are.
 */
#include "toolkit/registry.h"

namespace {

int gNextHandle = 1;

}  // namespace

std::map<int, UiPanel>& UiPanels()
{
    // A function-local static, created on the first call from whichever file makes it.
    static std::map<int, UiPanel> panels;
    return panels;
}

int NewPanelHandle() { return gNextHandle++; }

UiPanel* FindUiPanel(int handle, UiNeed need)
{
    const auto it = UiPanels().find(handle);
    if (it == UiPanels().end()) return nullptr;
    if (need == UiNeed::Widgets) {
        // A tab page is made with the top-level panel that holds it.
        UiPanel* top = &it->second;
        while (top->parent != 0) top = &UiPanels().at(top->parent);
        if (top->unbuilt) UiBuildPanel(*top);
    }
    return &it->second;
}

QWidget* UiPanelWindow(int panel)
{
    const UiPanel* p = FindUiPanel(panel);
    return p ? p->window : nullptr;
}

int LookupCtrl(int panel, int control, UiControl*& out, UiNeed need)
{
    UiPanel* p = FindUiPanel(panel, need);
    if (!p) return UIE_BAD_PANEL;
    const auto it = p->controls.find(control);
    if (it == p->controls.end()) return UIE_BAD_CONTROL;
    out = &it->second;
    return UIE_NO_ERROR;
}

const UiControl* FindUiControl(int panel, int control)
{
    UiControl* c = nullptr;
    // LookupCtrl gives 0 only on success, so any error code turns into nullptr here.
    return LookupCtrl(panel, control, c) == 0 ? c : nullptr;
}

int FindCtrlByName(std::string_view name, int* panel, int* control)
{
    for (const auto& [h, p] : UiPanels())
        for (const auto& [id, c] : p.controls)
            if (c.name == name) {
                if (panel) *panel = h;
                if (control) *control = id;
                return 0;
            }
    return UIE_BAD_CONTROL;
}
