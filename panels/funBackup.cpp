#include "panels/funBackup.h"

#include <ctime>
#include <filesystem>
#include <string_view>

#include "panels/panelHandles.h"
#include "model/mConfigure.h"
#include "panels/funProduct.h"
#include "panels/funUtility.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

constexpr std::string_view kBackupFolder = "KestaService/backups";
constexpr std::string_view kBackupExtension = ".svt";
constexpr const char* kTimeFormat = "%Y-%m-%d_%H-%M-%S";
// Backups made within the same second get a counter; past this many something is wrong.
constexpr int kMaxSameSecond = 100;

// Letters, digits, '.', '-' and '+' pass; anything else (a blank, a separator, a control
// byte from the line) becomes '_', so the name is one a file manager shows plainly.
std::string fileNamePart(std::string_view text)
{
    std::string part;
    for (const char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '+';
        part += plain ? c : '_';
    }
    return part.empty() ? "unknown" : part;
}

std::string localTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, kTimeFormat, &local);
    return text;
}

}  // namespace

std::string fBAK_BackupDir()
{
    std::string dataDir;
    if (GetUserDataDir(dataDir) < 0 || dataDir.empty()) return {};
    return (std::filesystem::path(dataDir) / kBackupFolder).string();
}

int fBAK_KeepBackup(const std::uint8_t* image, int size)
{
    namespace fs = std::filesystem;
    const std::string dir = fBAK_BackupDir();
    if (dir.empty()) {
        fUTI_ShowMessage("Backup failed: no data folder (set HOME or XDG_DATA_HOME)");
        return 0;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        fUTI_ShowMessage("Backup failed: cannot create " + dir + " (" + ec.message() + ")");
        return 0;
    }

    std::string version;
    GetCtrlVal(apData_pmain, MAIN_SW_VERSION, version);
    const std::string stem = fileNamePart(fPRD_ProductName()) + "_" + fileNamePart(version) + "_" + localTimeText();
    fs::path path = fs::path(dir) / (stem + std::string(kBackupExtension));
    // Every backup is kept: one made within the same second gets the next free number.
    for (int n = 2; fs::exists(path, ec) && n <= kMaxSameSecond; ++n)
        path = fs::path(dir) / (stem + "_" + std::to_string(n) + std::string(kBackupExtension));

    if (fs::exists(path, ec) || CFG_SaveImageSVT(path.c_str(), image, size) != 1) {
        fUTI_ShowMessage("Backup failed: cannot write " + path.string());
        return 0;
    }
    fUTI_ShowMessage("Backup -> " + path.string());
    return 1;
}
