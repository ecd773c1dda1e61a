#include "panels/funEdits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/config.h"
#include "panels/funCAN.h"
#include "panels/funGuard.h"
#include "panels/funUtility.h"
#include "panels/panelHandles.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

// Far more steps than a session at the bench makes; the oldest go first beyond it.
constexpr std::size_t kMaxSteps = 200;

using Image = std::array<std::uint8_t, kImageAreaSize>;

struct Step {
    Config config;
    Image image;
};

std::vector<Step> gSteps;
std::size_t gShownStep = 0;
bool gReplaying = false;  // fUTI_ShowConfig runs for Undo or Redo

Step panelStep()
{
    Step step{fUTI_TakeConfig(CFG_Current()), {}};
    CFG_Encode(step.config, ImageLayout::New, step.image.data());
    return step;
}

void showButtons()
{
    SetCtrlAttribute(apData_pmain, MAIN_UNDO, ATTR_DIMMED, fEDT_CanUndo() ? 0 : 1);
    SetCtrlAttribute(apData_pmain, MAIN_REDO, ATTR_DIMMED, fEDT_CanRedo() ? 0 : 1);
}

// Shows a step. The CAN message list and where the configuration came from are not part of
// the panel's edits: they stay as they are now, so Undo never drops an imported CAN set.
void showStep(std::size_t index)
{
    gShownStep = index;
    Config value = gSteps[index].config;
    value.canSets = CFG_Current().canSets;
    value.source = CFG_Current().source;
    gReplaying = true;
    fUTI_ShowConfig(value);
    gReplaying = false;
    fUTI_SetObj2CANTable();
    fGRD_UpdateTitle();
    showButtons();
}

bool panelIsShownStep() { return !gSteps.empty() && panelStep().image == gSteps[gShownStep].image; }

void afterCommit() { fEDT_AfterCommit(); }

}  // namespace

void fEDT_Init() { SetCommitObserver(afterCommit); }

void fEDT_AfterCommit()
{
    if (gSteps.empty()) {
        fEDT_OnShown();
    } else if (Step now = panelStep(); now.image != gSteps[gShownStep].image) {
        gSteps.resize(gShownStep + 1);
        gSteps.push_back(std::move(now));
        if (gSteps.size() > kMaxSteps) gSteps.erase(gSteps.begin());
        gShownStep = gSteps.size() - 1;
    }
    fUTI_RefreshMarks();
    fGRD_UpdateTitle();
    showButtons();
}

void fEDT_OnShown()
{
    if (gReplaying) return;
    gSteps.assign(1, panelStep());
    gShownStep = 0;
    showButtons();
}

void fEDT_Reset()
{
    gSteps.clear();
    gShownStep = 0;
    gReplaying = false;
}

bool fEDT_CanUndo() { return gShownStep > 0; }
bool fEDT_CanRedo() { return gShownStep + 1 < gSteps.size(); }

void fEDT_Undo()
{
    if (gSteps.empty()) return;
    // Typing not yet completed is the newest change: it goes first.
    if (!panelIsShownStep())
        showStep(gShownStep);
    else if (fEDT_CanUndo())
        showStep(gShownStep - 1);
}

void fEDT_Redo()
{
    if (fEDT_CanRedo()) showStep(gShownStep + 1);
}

int onUndo(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) fEDT_Undo();
    return 0;
}

int onRedo(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) fEDT_Redo();
    return 0;
}
