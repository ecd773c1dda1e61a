#include "app/funAbout.h"

#include <string>

#include "app/KestaService.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

constexpr const char* kProgramName = "KestaService";
constexpr const char* kVersion = KESTA_VERSION;  // the project version of the build

// Puts the program's name and version into the About box, replacing what it held.
void showAboutText()
{
    const std::string text = std::string(kProgramName) + "\nVersion " + kVersion;
    ResetTextBox(apData_pabout, ABOUT_TEXT, text);
}

}  // namespace

void fUTI_Helper() { MessagePopup("Welcome", "Please connect with product \n before opening com port"); }

int onAbout(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // An About box opened empty told the operator nothing until they pressed Version.
    showAboutText();
    DisplayPanel(apData_pabout);
    return 0;
}

int onCloseAbout(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) HidePanel(apData_pabout);
    return 0;
}

int onAboutChange(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) showAboutText();
    return 0;
}
