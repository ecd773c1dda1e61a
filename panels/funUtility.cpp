#include "panels/funUtility.h"

#include <cstdio>

#include "app/KestaService.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

// A log line is built in a fixed buffer; a longer message is cut to fit.
constexpr std::size_t kLogLineSize = 300;
// A box holding more lines than this is emptied before the next line goes in.
constexpr int kLogMaxLines = 120;

}  // namespace

void fUTI_ShowMessage(std::string_view text)
{
    int hours = 0, minutes = 0, seconds = 0;
    CVI_GetSystemTime(&hours, &minutes, &seconds);

    char line[kLogLineSize];
    std::snprintf(line, sizeof line, "%02d:%02d:%02d %.*s", hours, minutes, seconds, static_cast<int>(text.size()),
                  text.data());

    int lines = 0;
    GetNumTextBoxLines(apData_pmain, MAIN_MESSAGE_LOG, &lines);
    if (lines > kLogMaxLines) ResetTextBox(apData_pmain, MAIN_MESSAGE_LOG, "");
    InsertTextBoxLine(apData_pmain, MAIN_MESSAGE_LOG, 0, line);
}

void fUTI_SetObj2Table() {}
void fUTI_SetTable2Obj() {}
std::int32_t fUTI_GetH2L(char*) { return 0; }
void fUTI_UpdateDimmed() {}
void fUTI_UpdateTabDimmed() {}
int fUTI_WindowOhms(int, int) { return 0; }
