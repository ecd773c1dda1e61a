#include "panels/funProgram.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "link/uRS232Link.h"
#include "model/mConfigure.h"
#include "panels/funConfigure.h"
#include "model/records.h"
#include "panels/funFile.h"
#include "panels/funGuard.h"
#include "panels/funUtility.h"
#include "protocol/mMessage.h"
#include "protocol/session.h"
#include "toolkit/userint.h"

namespace {

constexpr const char* kCanExportFile = "canMessage.msg";

constexpr std::string_view kCompareTitle = "Compare";
constexpr std::string_view kNoDifferences = "No differences";

// Compares the panel with a settings or configuration file, field by field, without loading
// the file into the panel: the file is read over a copy of the records the panel stores to,
// so fields an old-layout file lacks count as equal.
void compareWithFile(std::string_view pattern)
{
    std::string projectDir;
    GetProjectDir(projectDir);
    std::string path;
    if (FileSelectPopup(projectDir, pattern, pattern, kCompareTitle, VAL_LOAD_BUTTON, 0, 1, 1, 0, path) <= 0) return;

    // The file is read over the panel's configuration, so fields an old-layout file lacks
    // count as equal.
    const Config panel = fUTI_TakeConfig(CFG_Current());
    Config file = panel;
    if (CFG_ReadFile(path.c_str(), file) != 1) {
        MessagePopup(kOpenFailedTitle, std::string(kOpenFailedText) + "\n" + fFIL_FailedLine(path, projectDir));
        return;
    }

    std::string text;
    for (const FieldChange& c : CFG_Compare(panel, file, ImageLayout::New))
        text += (text.empty() ? "" : "\n") + c.label + ": panel " + c.before + ", file " + c.after;
    MessagePopup(kCompareTitle, text.empty() ? kNoDifferences : text);
}

}  // namespace

void fPRO_SetProgramming(int value) { SES_SetRequest(value ? SessionRequest::Write : SessionRequest::None); }
void fPRO_GetProgramming(int* value) { *value = SES_Request() == SessionRequest::Write ? 1 : 0; }

int onReadProgram(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (!fGRD_ConfirmReplace("Reading the controller replaces them. Read anyway?")) return 0;
    // A write left pending by a controller that never acknowledged would otherwise turn
    // this read into a write of the panel's values.
    fPRO_SetProgramming(0);
    MSG_Send_Get_Configuration();
    return 0;
}

int onWriteProgram(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // Read first: the reply fills the fields no control carries, then the panel is laid
    // over them and the result is sent.
    fPRO_SetProgramming(1);
    MSG_Send_Get_Configuration();
    return 0;
}

int onCheckProgram(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    MSG_Send_Get_CRC();
    return 0;
}

int onImportCAN(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    std::string path;
    if (FileSelectPopup("", "*.msg", "*.msg", "Open File", VAL_LOAD_BUTTON, 1, 0, 1, 0, path) <= 0) return 0;
    // Unlike opening the file, importing takes format 0x11 only and keeps the selection.
    CFG_ImportMSG(path.c_str(), {false, "Open FIle", false});
    return 0;
}

int onSaveMSG(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    fUTI_ShowMessage("Save as message");
    fFIL_ReportSave(CFG_SaveMSG(kCanExportFile), kCanExportFile, "Save Finished");
    return 0;
}

int onLoadCCS(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) compareWithFile("*.ccs");
    return 0;
}

int onLoadSVT(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) compareWithFile("*.svt");
    return 0;
}

int onPInf(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    char text[160];
    std::snprintf(text, sizeof text, "PTP = %u\n\tP10, P11 = %u, %u\n\tP20, P21 = %u, %u\n\tP30, P31 = %u, %u",
                  unsigned{objPedal.pedalType}, unsigned{objPedal.p10}, unsigned{objPedal.p11}, unsigned{objPedal.p20},
                  unsigned{objPedal.p21}, unsigned{objEXT.p30}, unsigned{objEXT.p31});
    MessagePopup("PInf", text);
    return 0;
}
