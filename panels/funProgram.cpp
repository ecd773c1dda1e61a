#include "panels/funProgram.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "link/uRS232Link.h"
#include "model/mConfigure.h"
#include "model/records.h"
#include "panels/funConfigure.h"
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
        text += (text.empty() ? "" : "\n") + CFG_DifferenceLine(c, "panel", "file");
    MessagePopup(kCompareTitle, text.empty() ? kNoDifferences : text);
}

constexpr std::string_view kReviewTitle = "Review write";
constexpr std::string_view kCorrectionNote = "correction: the panel's rule, not an edit";

}  // namespace

bool fPRO_ReviewWrite(const WriteReview& review)
{
    std::vector<std::string> warnings;
    if (!review.drift.empty()) {
        std::string drift = "The controller changed since it was read:";
        for (const std::string& d : review.drift) drift += "\n• " + d;
        warnings.push_back(std::move(drift));
    }
    for (const std::string& p : review.problems) warnings.push_back("Product: " + p);
    std::vector<ReviewRow> rows;
    for (std::size_t i = 0; i < review.changes.size(); ++i) {
        const FieldChange& c = review.changes[i];
        const bool correction = i < review.corrections.size() && review.corrections[i];
        rows.push_back({c.label, c.before, c.after, c.unit, correction ? std::string(kCorrectionNote) : ""});
    }
    const std::string intro = rows.empty() ? "Nothing changes: the controller already holds these values. Write anyway?"
                                           : std::to_string(rows.size()) +
                                                 (rows.size() == 1 ? " field changes" : " fields change") +
                                                 " on the controller. Write?";
    // Putting back what changed on the controller needs the operator's own yes, also in a script.
    return ReviewPopup(kReviewTitle, intro, warnings, rows, "Write", !review.undoesDrift) == 1;
}

bool fPRO_OtherController(std::string_view seen, std::string_view connected)
{
    return ConfirmPopup("Another controller",
                        "Another controller answers (" + std::string(seen) + "; connected to " +
                            std::string(connected) + "). Nothing was written. Read it first?",
                        false) == 1;
}

void fPRO_SetProgramming(int value) { SES_SetRequest(value ? SessionRequest::Write : SessionRequest::None); }
void fPRO_GetProgramming(int* value) { *value = SES_Request() == SessionRequest::Write ? 1 : 0; }

int onReadProgram(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (!fGRD_ConfirmControllerReplace("Reading the controller replaces them. Read anyway?")) return 0;
    MSG_StartRead();
    return 0;
}

int onWriteProgram(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // Read first: the reply fills the fields no control carries, then the panel is laid
    // over them, the operator reviews the result, and it is sent.
    MSG_StartWrite();
    return 0;
}

int onCheckProgram(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    MSG_StartVerify();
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
