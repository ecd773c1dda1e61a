#include "app/KestaService.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>

#include "app/funAbout.h"
#include "app/options.h"
#include "link/uRS232Link.h"
#include "model/mCANdatabase.h"
#include "model/mCMdatabase.h"
#include "model/mConfigure.h"
#include "panels/funCMSetup.h"
#include "panels/funCOM.h"
#include "panels/funConfigure.h"
#include "panels/funDiagReadings.h"
#include "panels/funEdits.h"
#include "panels/funFile.h"
#include "panels/funGuard.h"
#include "panels/funHelp.h"
#include "panels/funProgram.h"
#include "panels/funUtility.h"
#include "protocol/mMessage.h"
#include "toolkit/controls.h"

int KestaService_Main(int argc, char* argv[])
{
    if (const std::optional<int> status = KestaService_CheckOptions({argv, argv + argc})) return *status;
    // Under a file-size limit (ulimit -f) a write past it would end the program with
    // SIGXFSZ; ignored, the write fails with EFBIG and the save reports it and cleans up.
    std::signal(SIGXFSZ, SIG_IGN);
    if (InitCVIRTE(argc, argv) == 0) return -1;
    RegisterCallbacks(KestaCallbacks());
    RegisterFileKinds(fFIL_FileKinds());

    // A failed load ends start-up at once and silently: nothing loaded before it matters.
    if ((apData_pmain = LoadPanel(0, kPanelResourceFile, PANEL_MAIN)) < 0) return -1;
    if ((apData_pabout = LoadPanel(0, kPanelResourceFile, PANEL_ABOUT)) < 0) return -1;
    if ((apData_pdiag = LoadPanel(0, kPanelResourceFile, PANEL_DIAG)) < 0) return -1;

    KestaService_PaceTimer();
    CAM_Init();
    CMB_Init();
    // A missing or rejected default leaves the zeroed records.
    const bool haveDefault = CFG_LoadFile(kDefaultSettingsFile) == 1;
    fUTI_SetObj2Table();
    fGRD_SetFileName(haveDefault ? kDefaultSettingsFile : "");
    fGRD_MarkClean();
    // The history, the marks and the title's edit mark follow every operator action.
    fEDT_Init();
    fCOM_Init();
    fHLP_Init();
    fPRO_SetProgramming(0);
    apData_bCheckPort = 0;
    fUTI_Helper();
    DisplayPanel(apData_pmain);

    RunUserInterface();

    DiscardPanel(apData_pabout);
    DiscardPanel(apData_pdiag);
    return RuntimeExitStatus();  // 0 unless an operator script failed
}

// ---- the timer's pace ----------------------------------------------------------------------

namespace {

// Answers come only after a request, and test records only while they are asked for: once
// the line has been quiet for a while the dispatcher has nothing to wait for, and ticking at
// the resource's 10 ms would wake a program that waits a hundred times a second.
constexpr std::chrono::milliseconds kQuietAfter{1000};
constexpr int kQuietTickMs = 100;

int busyTickMs;  // the resource's interval; 0 until the pace is set
int quietTicks;  // ticks since the line was last used
int ticksToQuiet;

void setTickInterval(int ms) { SetCtrlAttribute(apData_pmain, MAIN_TIMER, ATTR_INTERVAL, ms); }

// Called by the link whenever the line is used: a request brings the short interval back
// before its answer can arrive.
void onLineActivity()
{
    if (quietTicks >= ticksToQuiet) setTickInterval(busyTickMs);
    quietTicks = 0;
}

// The dispatcher runs from the event loop, not from inside the driver's callback, so that a
// handler may close or reopen the port; one pending run takes every line that came before it.
bool dispatchPosted;

void dispatchLines(void*)
{
    dispatchPosted = false;
    MSG_Handler();
}

// A complete frame waited for the next tick, up to its 10 ms; now it is handled at once.
void onLineReceived()
{
    if (!dispatchPosted) dispatchPosted = PostDeferredCall(dispatchLines, nullptr) == 0;
}

void countQuietTick()
{
    if (busyTickMs <= 0 || quietTicks >= ticksToQuiet) return;
    if (++quietTicks == ticksToQuiet) setTickInterval(std::max(busyTickMs, kQuietTickMs));
}

}  // namespace

void KestaService_PaceTimer()
{
    // The resource's interval, taken once: later calls find the timer perhaps slowed down.
    if (busyTickMs <= 0 && GetCtrlAttribute(apData_pmain, MAIN_TIMER, ATTR_INTERVAL, busyTickMs) < 0) return;
    if (busyTickMs <= 0) return;
    ticksToQuiet = std::max(1, static_cast<int>(kQuietAfter.count() / busyTickMs));
    quietTicks = 0;
    RS232_SetActivityNotify(onLineActivity);
    RS232_SetLineNotify(onLineReceived);
}

int onTimer(int, int, int event, void*, int, int)
{
    if (event != EVENT_TIMER_TICK) return 0;
    MSG_Handler();
    MSG_Check();
    fCOM_Tick();
    countQuietTick();
    return 0;
}

// ---- operator access levels -------------------------------------------------------------

namespace {

// An access code: a value of the port selector and the number typed into all three
// cruise-speed fields. Entering a code toggles its bit of gUserType.
struct AccessCode {
    int selector;
    long long fieldValue;
    int levelBit;
};
constexpr AccessCode kAccessCodes[] = {
    {4, 55, 1},
    {12, 235, 2},
};
// The level whose extra raw readings are shown and written.
constexpr int kExpertLevel = 2;

constexpr ControlId kCodeFields[] = {MAIN_CRUISE_SPEED1, MAIN_CRUISE_SPEED2, MAIN_CRUISE_SPEED3};
constexpr ControlId kCalibrationFields[] = {MAIN_PEDAL_P10, MAIN_PEDAL_P11, MAIN_PEDAL_P20, MAIN_PEDAL_P21,
                                            MAIN_PEDAL_P30, MAIN_PEDAL_P31, MAIN_EXT_WORD4};
// Once shown these stay visible for the rest of the run.
constexpr ControlId kRawReadings[] = {DIAG_PEDAL1_RAW, DIAG_PEDAL2_RAW, DIAG_SWORD14};
constexpr ControlId kExpertReadings[] = {DIAG_PEDAL1_RAW_X, DIAG_PEDAL2_RAW_X};

void setVisible(int panel, std::span<const ControlId> controls, bool visible)
{
    for (ControlId c : controls) SetCtrlAttribute(panel, c, ATTR_VISIBLE, visible ? 1 : 0);
}

void applyAccessLevel(int mainPanel)
{
    const bool raised = gUserType != 0;
    setVisible(mainPanel, kCalibrationFields, raised);
    if (raised) setVisible(apData_pdiag, kRawReadings, true);
    setVisible(apData_pdiag, kExpertReadings, gUserType == kExpertLevel);
    // The expert view marks the main window's title, so the technician knows the extra
    // fields are shown on purpose; it stays for the rest of the run.
    if (gUserType == kExpertLevel) SetPanelAttribute(mainPanel, ATTR_PANEL_EXPERT, 1);
}

void logFeatureSwitch(int panel, int control, std::string_view feature)
{
    int on = 0;
    GetCtrlVal(panel, control, on);
    std::string line = on ? "Enable -> " : "Disable -> ";
    line += feature;
    fUTI_ShowMessage(line);
}

}  // namespace

int oncomNinit(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int selector = 0;
    GetCtrlVal(panel, control, selector);
    // The level cannot change while a port is open.
    if (RS232Data.isOpen) return 0;

    bool selectorOfACode = false;
    for (const AccessCode& code : kAccessCodes) selectorOfACode |= code.selector == selector;
    if (!selectorOfACode) return 0;

    long long fields[std::size(kCodeFields)];
    for (std::size_t i = 0; i < std::size(kCodeFields); ++i) fields[i] = fUTI_GetCtrlWhole(panel, kCodeFields[i]);

    const AccessCode* entered = nullptr;
    for (const AccessCode& code : kAccessCodes) {
        bool match = code.selector == selector;
        for (long long value : fields) match = match && value == code.fieldValue;
        if (match) {
            entered = &code;
            break;
        }
    }
    // A wrong code drops every level.
    gUserType = entered ? gUserType ^ entered->levelBit : 0;
    applyAccessLevel(panel);
    return 0;
}

// ---- feature switches -------------------------------------------------------------------

int onSAVIOR(int panel, int control, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) logFeatureSwitch(panel, control, "Brake override safety feature");
    return 0;
}

int onRpmSafety(int panel, int control, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) logFeatureSwitch(panel, control, "RPM safety feature");
    return 0;
}

// The manual-gear switch reaches the controller through no setting; it has nothing to do.
int onManualGearEN(int, int, int, void*, int, int) { return 0; }

int onSPLEN(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) fCMS_SPLEN();
    return 0;
}

int onNoFixedLimit(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) fCMS_NoFixedLimit();
    return 0;
}
