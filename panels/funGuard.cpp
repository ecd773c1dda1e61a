/*
 * Decides whether the panel is edited by comparing a byte image of what the panel stores to
 * against the last clean image. fGRD_MarkClean takes that image from the panel, and
 * fGRD_MarkCleanAs encodes a given configuration instead; both then refresh the title. The title
 * joins the edited mark, the file name and the resource's title, which is read once and cached.
 * fGRD_ConfirmReplace asks only while the panel is edited, and fGRD_ConfirmControllerReplace skips
 * asking when the source is a file or a backup.
 */
#include "panels/funGuard.h"

#include <array>
#include <cstdint>
#include <string>

#include "model/mConfigure.h"
#include "panels/funUtility.h"
#include "panels/panelHandles.h"
#include "toolkit/userint.h"

namespace {

using Image = std::array<std::uint8_t, kImageAreaSize>;

constexpr std::string_view kQuestionTitle = "Unsaved changes";
constexpr std::string_view kQuestionText = "The panel holds changes that are not saved to a file or written to "
                                           "the controller. ";
constexpr std::string_view kEditedMark = "*";
constexpr std::string_view kNameSeparator = " - ";

Image gClean{};
bool gHaveClean = false;  // nothing counts as edited before the first image is taken
std::string gFileName;
std::string gBaseTitle;  // the resource's title, taken before the first change to it
bool gHaveBaseTitle = false;

Image panelImage()
{
    Image image{};
    fUTI_GetPanelImage(image.data());
    return image;
}

}  // namespace

void fGRD_Reset()
{
    // The cached base title and its flag are left as they are, so the title from the resource
    // stays the base after a reset.
    gClean = {};
    gHaveClean = false;
    gFileName.clear();
}

void fGRD_MarkClean()
{
    gClean = panelImage();
    gHaveClean = true;
    fGRD_UpdateTitle();
}

void fGRD_MarkCleanAs(const ConfigRecords& value)
{
    CFG_Encode(CFG_AsShown(value), ImageLayout::New, gClean.data());
    gHaveClean = true;
    fGRD_UpdateTitle();
}

void fGRD_SetFileName(std::string_view name)
{
    gFileName = name;
    fGRD_UpdateTitle();
}

// Before any clean image is taken, this returns false without reading the panel.
bool fGRD_IsEdited() { return gHaveClean && panelImage() != gClean; }

int fGRD_ConfirmReplace(std::string_view consequence)
{
    if (!fGRD_IsEdited()) return 1;
    return ConfirmPopup(kQuestionTitle, std::string(kQuestionText) + std::string(consequence));
}

int fGRD_ConfirmControllerReplace(std::string_view consequence)
{
    const ConfigSource::Kind kind = CFG_Current().source.kind;
    if (kind == ConfigSource::Kind::File || kind == ConfigSource::Kind::Backup) return 1;
    return fGRD_ConfirmReplace(consequence);
}

void fGRD_UpdateTitle()
{
    if (!gHaveBaseTitle) {
        // When the title cannot be read, nothing is changed or cached, so the next call tries
        // again.
        if (GetPanelAttribute(apData_pmain, ATTR_TITLE, gBaseTitle) < 0) return;
        gHaveBaseTitle = true;
    }
    // For example, an edited panel with file "a.svt" and base title "Main" gives "*a.svt - Main".
    std::string title = fGRD_IsEdited() ? std::string(kEditedMark) : std::string();
    if (!gFileName.empty()) title += gFileName + std::string(kNameSeparator);
    SetPanelAttribute(apData_pmain, ATTR_TITLE, title + gBaseTitle);
}
