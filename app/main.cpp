#include <string>
#include <string_view>

#include "app/KestaService.h"
#include "automation/script.h"
#include "panels/funFile.h"
#include "toolkit/controls.h"

namespace {

// The name the panel resource binds function by.
std::string callbackName(CtrlCallbackPtr function)
{
    for (const CallbackBinding& b : KestaCallbacks())
        if (b.function == function) return std::string(b.name);
    return {};
}

std::string controlName(int control)
{
    for (const ControlInfo& c : KnownControls())
        if (c.id == control) return std::string(c.name);
    return {};
}

}  // namespace

int main(int argc, char* argv[])
{
    // An operator script leaves as the operator does, through Exit; wait-log reads the main
    // panel's message log; a screenshot may name any of the three windows.
    InstallOperatorScripts({.exitCallback = callbackName(onExit),
                            .messageLog = controlName(MAIN_MESSAGE_LOG),
                            .panels = {"MAIN", "DIAG", "ABOUT"}});
    return KestaService_Main(argc, argv);
}
