/*
 * Builds one constant table of each listed control's name, number, home and kind, in ControlId
 * order, and finds names in it by a linear scan.
 */
#include "toolkit/controls.h"

#include <array>

namespace {

constexpr std::array kControls = {
#define KESTA_CONTROL_INFO(name, home, kind) ControlInfo{#name, name, CtrlHome::home, CtrlKind::kind},
    KESTA_CONTROL_LIST(KESTA_CONTROL_INFO)
#undef KESTA_CONTROL_INFO
};

// CTRL_NONE takes number 0 without a row, so the table is one shorter than kControlCount.
static_assert(kControls.size() == kControlCount - 1);
static_assert(kControlCount < kFirstResourceOnlyControl);

}  // namespace

std::span<const ControlInfo> KnownControls() { return kControls; }

const ControlInfo* FindKnownControl(std::string_view name)
{
    for (const ControlInfo& c : kControls)
        if (c.name == name) return &c;
    return nullptr;
}
