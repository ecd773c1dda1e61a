#include "tests/support/kesta_panels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "app/KestaService.h"
#include "panels/funEdits.h"
#include "panels/funFile.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

const std::filesystem::path& settingsDir()
{
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("kesta-settings-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    // Registered once dir is made, so it runs before dir itself is destroyed at exit.
    static const int removal = std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(settingsDir(), ec);
    });
    (void)removal;
    return dir;
}

}  // namespace

std::string TestSettingsDir() { return settingsDir().string(); }

namespace {

// Every test program, and every program it starts, keeps its settings (device assignments,
// recent files) in a folder of its own from the start, never in the user's.
const bool kOwnSettings = [] { return setenv("XDG_CONFIG_HOME", TestSettingsDir().c_str(), 1) == 0; }();

}  // namespace

void StartTestApplication()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(kOwnSettings);
    static char name[] = "kesta-test";
    static char* argv[] = {name, nullptr};
    ASSERT_EQ(InitCVIRTE(1, argv), 1) << "a test made an application of its own before the toolkit's";
}

void StartKestaPanels()
{
    static bool started = false;
    if (started) return;
    StartTestApplication();
    if (::testing::Test::HasFatalFailure()) return;
    RegisterCallbacks(KestaCallbacks());
    RegisterFileKinds(fFIL_FileKinds());
    apData_pmain = LoadPanel(0, kPanelResourceFile, PANEL_MAIN);
    apData_pabout = LoadPanel(0, kPanelResourceFile, PANEL_ABOUT);
    apData_pdiag = LoadPanel(0, kPanelResourceFile, PANEL_DIAG);
    ASSERT_GT(apData_pmain, 0) << GetLoadPanelError();
    ASSERT_GT(apData_pabout, 0) << GetLoadPanelError();
    ASSERT_GT(apData_pdiag, 0) << GetLoadPanelError();
    KestaService_PaceTimer();
    fEDT_Init();
    started = true;
}

std::string CtrlText(int panel, int control)
{
    std::string text;
    return GetCtrlVal(panel, control, text) < 0 ? std::string() : text;
}

int PageHandle(int page)
{
    int handle = 0;
    GetPanelHandleFromTabPage(apData_pmain, MAIN_SWITCH_TAB, page, &handle);
    return handle;
}

std::string BuildDir()
{
    // Test programs live in <build>/tests.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path().string() : exe.parent_path().parent_path().string();
}
