// Where the core's news reaches the panels: the message log's lines go to the main panel's
// box, and the conversation's events to the panels that show them.
#include <string_view>

#include "link/uRS232Link.h"
#include "model/messageLog.h"
#include "panels/funBackup.h"
#include "panels/funBanner.h"
#include "panels/funCAN.h"
#include "panels/funCOM.h"
#include "panels/funDiag.h"
#include "panels/funFile.h"
#include "panels/funGuard.h"
#include "panels/funProgram.h"
#include "panels/funUtility.h"
#include "panels/panelHandles.h"
#include "protocol/mMessage.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

// The main panel's box shows the log newest first, and empties itself when it holds more
// than this many lines.
constexpr int kLogMaxLines = 120;

void showLogLine(const std::string& line)
{
    int lines = 0;
    GetNumTextBoxLines(apData_pmain, MAIN_MESSAGE_LOG, &lines);
    if (lines > kLogMaxLines) ResetTextBox(apData_pmain, MAIN_MESSAGE_LOG, "");
    InsertTextBoxLine(apData_pmain, MAIN_MESSAGE_LOG, 0, line);
}

void showVersion(std::string_view version) { SetCtrlVal(apData_pmain, MAIN_SW_VERSION, version); }

// A new connection: the outcome shown was another connection's.
void showConnected()
{
    fBAN_ShowOutcome({});
    fCOM_ShowConnected(1);
}

void showConfigurationRead(const Config& fromController)
{
    if (fFIL_KeepFileValues(fromController)) return;
    fBAN_ShowOutcome({});
    fUTI_ShowConfig(fromController);
    fUTI_SetObj2CANTable();
    // The panel now holds the controller's configuration, not a file's.
    fGRD_SetFileName("");
    fGRD_MarkClean();
}

// The controller now holds what the panel stores to.
void markWritten() { fGRD_MarkClean(); }

// What the operator set, laid over the configuration the controller holds now; the port
// control goes to the link, as every store of the panel does.
Config takePanel(const Config& fromController)
{
    int port = 0;
    if (GetCtrlVal(apData_pmain, MAIN_COM_PORT, port) >= 0) RS232Data.port = port;
    return fUTI_TakeConfig(fromController);
}

void showOutcome(const MsgOutcome& outcome)
{
    fBAN_ShowOutcome(outcome);
    fUTI_RefreshMarks();
}

// A failure is logged and the conversation goes on.
void keepBackup(const std::uint8_t* image, int size) { fBAK_KeepBackup(image, size); }

void showTestRecord()
{
    // Records still in flight when the panel was closed must not light the lamp of a closed
    // panel, which its next opening would then show.
    if (fDAGData_bDebug == 1) SetCtrlVal(apData_pdiag, DIAG_DATA_LED, 1);
    fDAG_OnRecord();
}

constexpr MsgView kPanelView{
    .showVersion = showVersion,
    .connected = showConnected,
    .configurationRead = showConfigurationRead,
    .takePanel = takePanel,
    .reviewWrite = fPRO_ReviewWrite,
    .otherController = fPRO_OtherController,
    .written = markWritten,
    .outcome = showOutcome,
    .backup = keepBackup,
    .testRecord = showTestRecord,
    .reconnectVersion = fCOM_ReconnectVersion,
    .reconnectConfiguration = fCOM_ReconnectConfiguration,
    .framesHandled = fCOM_PortLost,
};

}  // namespace

void fUTI_ConnectCore()
{
    LOG_SetObserver(showLogLine);
    MSG_SetView(kPanelView);
}
