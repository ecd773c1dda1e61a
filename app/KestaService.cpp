#include "app/KestaService.h"

#include "app/funAbout.h"
#include "link/uRS232Link.h"
#include "model/mCANdatabase.h"
#include "model/mCMdatabase.h"
#include "model/mConfigure.h"
#include "panels/funCMSetup.h"
#include "panels/funProgram.h"
#include "panels/funUtility.h"
#include "protocol/mMessage.h"
#include "toolkit/controls.h"

int apData_pmain;
int apData_pabout;
int apData_pdiag;
int gUserType;

int KestaService_Main(int argc, char* argv[])
{
    if (InitCVIRTE(argc, argv) == 0) return -1;
    RegisterCallbacks(KestaCallbacks());

    // A failed load ends start-up at once and silently: nothing loaded before it matters.
    if ((apData_pmain = LoadPanel(0, kPanelResourceFile, PANEL_MAIN)) < 0) return -1;
    if ((apData_pabout = LoadPanel(0, kPanelResourceFile, PANEL_ABOUT)) < 0) return -1;
    if ((apData_pdiag = LoadPanel(0, kPanelResourceFile, PANEL_DIAG)) < 0) return -1;

    CAM_Init();
    CMB_Init();
    CFG_LoadFile("default.svt");  // a missing or rejected default leaves the zeroed records
    fUTI_SetObj2Table();
    fPRO_SetProgramming(0);
    apData_bCheckPort = 0;
    fUTI_Helper();
    DisplayPanel(apData_pmain);

    RunUserInterface();

    DiscardPanel(apData_pabout);
    DiscardPanel(apData_pdiag);
    return 0;
}

int onTimer(int, int, int event, void*, int, int)
{
    if (event != EVENT_TIMER_TICK) return 0;
    MSG_Handler();
    MSG_Check();
    return 0;
}

int oncomNinit(int, int, int event, void*, int, int) { return 0; }
int onSAVIOR(int, int, int event, void*, int, int) { return 0; }
int onRpmSafety(int, int, int event, void*, int, int) { return 0; }
int onManualGearEN(int, int, int event, void*, int, int) { return 0; }
int onSPLEN(int, int, int event, void*, int, int) { return 0; }
int onNoFixedLimit(int, int, int event, void*, int, int) { return 0; }
