/*
 * Looks for the operator's guide in two places under the program's folder, in order, and shows the
 * first one that is a regular file. When no guide is found, or showing it fails, a popup lists the
 * places that were checked. fHLP_Init binds this to the main panel's help action.
 */
#include "panels/funHelp.h"

#include <filesystem>

#include "panels/panelHandles.h"
#include "toolkit/docview.h"
#include "toolkit/userint.h"

namespace {

constexpr std::string_view kBuildTreeGuide = "docs/guide.md";

}  // namespace

std::vector<std::string> fHLP_GuidePlaces(std::string_view programDir)
{
    const std::filesystem::path dir(programDir);
    return {(dir / kBuildTreeGuide).lexically_normal().string(),
            (dir / KESTA_DOC_FROM_PROGRAM / "guide.md").lexically_normal().string()};
}

std::string fHLP_FindGuide(std::string_view programDir)
{
    // The error_code overload makes an unreadable or missing path count as absent rather than
    // throw.
    std::error_code ec;
    for (const std::string& place : fHLP_GuidePlaces(programDir))
        if (std::filesystem::is_regular_file(place, ec)) return place;
    return {};
}

void fHLP_ShowGuide()
{
    std::string programDir;
    GetProjectDir(programDir);
    const std::string guide = fHLP_FindGuide(programDir);
    // Only a result of 0 from ShowDocument counts as shown; anything else falls through to the
    // popup.
    if (!guide.empty() && ShowDocument(guide, std::string(kGuideTitle) + " - KestaService") == 0) return;
    std::string text = "The operator's guide (guide.md) cannot be found or read. Looked in:";
    for (const std::string& place : fHLP_GuidePlaces(programDir)) text += "\n" + place;
    text += "\nInstall the KestaService package again, or read docs/guide.md in the source folder.";
    MessagePopup(kGuideTitle, text);
}

void fHLP_Init() { SetPanelHelpAction(apData_pmain, fHLP_ShowGuide); }
