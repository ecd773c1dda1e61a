#include "tests/fuzz/fuzz_panels.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#include "app/KestaService.h"
#include "model/mCANdatabase.h"
#include "model/mCMdatabase.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

#ifndef KESTA_UIR_PATH
#error "KESTA_UIR_PATH must name the panel resource"
#endif

void StartFuzzPanels()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Every configuration the fuzzer makes up would leave a backup; a data folder that
    // cannot be created turns each into one log line instead.
    setenv("XDG_DATA_HOME", "/dev/null/kesta-fuzz", 1);
    // The same for the settings: files the scripts choose are remembered, but never in the
    // user's own recent files.
    setenv("XDG_CONFIG_HOME", "/dev/null/kesta-fuzz", 1);
    static char name[] = "kesta-fuzz";
    static char* argv[] = {name, nullptr};
    if (InitCVIRTE(1, argv) != 1) std::abort();
    RegisterCallbacks(KestaCallbacks());
    apData_pmain = LoadPanel(0, KESTA_UIR_PATH, PANEL_MAIN);
    apData_pabout = LoadPanel(0, KESTA_UIR_PATH, PANEL_ABOUT);
    apData_pdiag = LoadPanel(0, KESTA_UIR_PATH, PANEL_DIAG);
    if (apData_pmain <= 0 || apData_pabout <= 0 || apData_pdiag <= 0) {
        std::fprintf(stderr, "kesta-fuzz: %s\n", GetLoadPanelError().c_str());
        std::abort();
    }
    CAM_Init();
    CMB_Init();
    PopupAnswerer answerer;
    answerer.message = [](std::string_view, std::string_view) {};
    answerer.files = [](std::string_view, bool) { return std::vector<std::string>{}; };
    SetPopupAnswerer(answerer);
}

void SettleFuzzPanels() { QCoreApplication::sendPostedEvents(); }
