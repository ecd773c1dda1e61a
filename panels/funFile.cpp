#include "panels/funFile.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "link/uRS232Link.h"
#include "model/mConfigure.h"
#include "model/records.h"
#include "panels/funBanner.h"
#include "panels/funConfigure.h"
#include "panels/funGuard.h"
#include "panels/funUtility.h"
#include "panels/panelHandles.h"
#include "protocol/mMessage.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

constexpr std::string_view kOpenPattern = "*.ccs; *.msg; *.svt";

// What the file popups call each kind of file the program reads or writes.
constexpr FilePopupKind kPopupKinds[] = {
    {"*.svt", "Settings files"},       {"*.ccs", "Configuration files"}, {"*.msg", "CAN message files"},
    {"*.csv", "Test data recordings"}, {"*.png", "PNG images"},
};
// A CAN message file adds a set and refreshes only the CAN table: the panel's other edits
// stay, and it is not the panel's file.
constexpr std::string_view kCanMessageExtension = ".msg";

// After a load or a save the panel is the named file's configuration.
std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

void markFile(const std::string& path)
{
    fGRD_SetFileName(fileName(path));
    fGRD_MarkClean();
}

// The path as the operator knows it: relative to the program's directory when it lies
// under it, else in full.
std::string_view shownPath(std::string_view path, std::string_view projectDir)
{
    if (!projectDir.empty() && path.size() > projectDir.size() && path.starts_with(projectDir) &&
        path[projectDir.size()] == '/')
        return path.substr(projectDir.size() + 1);
    return path;
}

constexpr std::string_view kKeepTitle = "File or controller";
constexpr std::string_view kKeptLine = "Kept the file's values on the panel: Write sends them";
constexpr std::string_view kShownLine = "The panel shows the controller's values; the file's are no longer on it";

}  // namespace

bool fFIL_KeepFileValues(const Config& fromController)
{
    const Config& current = CFG_Current();
    if (current.source.kind != ConfigSource::Kind::File && current.source.kind != ConfigSource::Kind::Backup)
        return false;
    // The panel as it would be written, against the controller's values as the panel would
    // show them: a rule of the panel alone (no fixed limit with the limiter off) is no difference.
    const Config panel = fUTI_TakeConfig(current);
    const ImageLayout layout = MSGData.swVersion >= kFirstNewLayoutVersion ? ImageLayout::New : ImageLayout::Old;
    std::vector<std::string> lines;
    for (const FieldChange& c : CFG_Compare(panel, CFG_AsShown(fromController), layout))
        lines.push_back(CFG_DifferenceLine(c, "file", "controller"));
    if (lines.empty()) return false;

    const std::string name = fileName(current.source.path);
    std::string text = "The panel holds the values of " + name + "; the controller holds others:";
    for (const std::string& line : lines) text += "\n" + line;
    // Kept, the file meets this product for the first time: say now what does not suit it.
    for (const std::string& p : CFG_CheckProduct(panel, MSGData, current.source)) text += "\nWarning: " + p;
    text += "\n\nKeep the file's values on the panel, so that Write sends them? No shows the controller's values.";
    if (ConfirmPopup(kKeepTitle, text) != 1) {
        fUTI_ShowMessage(kShownLine);
        return false;
    }
    // Against the controller the panel is edited: Exit, Read and Connect ask again.
    fGRD_MarkCleanAs(fromController);
    fUTI_ShowMessage(kKeptLine);
    fBAN_ShowOutcome({OutcomeTone::Warning, "File " + name + " kept; not yet written", lines});
    return true;
}

std::span<const FilePopupKind> fFIL_FileKinds() { return kPopupKinds; }

std::string fFIL_FailedLine(std::string_view path, std::string_view projectDir)
{
    return std::string(shownPath(path, projectDir)) + ": " + CFG_LastError();
}

int onOpenFile(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    fUTI_ShowMessage("Open File");
    std::string projectDir;
    GetProjectDir(projectDir);
    int count = 0;
    std::vector<std::string> paths;
    if (MultiFileSelectPopup(projectDir, kOpenPattern, kOpenPattern, "Open File", 0, 0, 1, &count, paths) < 0) return 0;
    if (!paths.empty() && !fGRD_ConfirmReplace("Opening the file replaces them. Open anyway?")) return 0;
    // Every file that could not be taken is named in one popup at the end, with its reason:
    // a popup for each would keep the operator clicking when many files are chosen at once.
    std::string failed;
    for (const std::string& path : paths) {
        if (CFG_LoadFile(path.c_str()) == 1) {
            fUTI_ShowMessage("Open Finished -> " + std::string(shownPath(path, projectDir)));
            if (!path.ends_with(kCanMessageExtension)) {
                markFile(path);
                fBAN_ShowOutcome({OutcomeTone::Info, "File " + fileName(path) + " loaded; not yet written", {}});
            }
        } else if (CFG_LastError() != kOpenDeclined) {
            failed += "\n" + fFIL_FailedLine(path, projectDir);
        }
    }
    if (!failed.empty()) MessagePopup(kOpenFailedTitle, std::string(kOpenFailedText) + failed);
    return 0;
}

int onSaveFile(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    fUTI_ShowMessage("Save File");
    std::string projectDir;
    GetProjectDir(projectDir);
    std::string path;
    if (FileSelectPopup(projectDir, "*.svt", "*.svt", "Save File", VAL_SAVE_BUTTON, 1, 1, 1, 0, path) <= 0) return 0;
    if (fFIL_ReportSave(CFG_SaveSVT(path.c_str()), shownPath(path, projectDir), "Save finished")) {
        markFile(path);
    } else {
        MessagePopup("Save File", "Save failed");
    }
    return 0;
}

int onSaveDefaultFile(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    fUTI_ShowMessage("Save as default");
    if (fFIL_ReportSave(CFG_SaveSVT(kDefaultSettingsFile), kDefaultSettingsFile, "Save Finished"))
        markFile(kDefaultSettingsFile);
    return 0;
}

bool fFIL_ReportSave(int result, std::string_view file, std::string_view done)
{
    if (result == 1) {
        fUTI_ShowMessage(done);
        return true;
    }
    fUTI_ShowMessage("Save failed -> " + std::string(file) + ": " + CFG_LastError());
    return false;
}

int onFocusType(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int type = 0;
    GetCtrlVal(apData_pmain, MAIN_PEDAL_TYPE, type);
    objPedal.pedalType = static_cast<std::uint8_t>(type & 0xFF);
    // The text field, not the ring, is what the binding reads back into pedalType.
    SetCtrlVal(apData_pmain, MAIN_PEDAL_TYPE_TEXT, type);
    return 0;
}

int onExit(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (!fGRD_ConfirmReplace("Exiting loses them. Exit anyway?")) return 0;
    if (RS232Data.isOpen) RS232_Close();
    QuitUserInterface(0);
    return 0;
}
