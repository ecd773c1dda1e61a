#include "panels/funCOM.h"

#include <array>

#include "app/KestaService.h"
#include "link/uRS232Link.h"
#include "panels/funGuard.h"
#include "panels/funProgram.h"
#include "panels/funUtility.h"
#include "protocol/funDiag.h"
#include "protocol/mMessage.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

int bComConnected;

namespace {

constexpr int kOpenAttempts = 11;

struct ConnectionLook {
    int led;
    const char* buttonLabel;
};
constexpr std::array<ConnectionLook, 2> kLooks = {{{0, "Connect"}, {1, "Disconnect"}}};

// The commands that need a connected controller, in the order they are switched.
constexpr std::array kOnlineFirst = {MAIN_ONLINE_3, MAIN_ONLINE_4, MAIN_ONLINE_2};

void Connect()
{
    int port = 0;
    GetCtrlVal(apData_pmain, MAIN_COM_PORT, port);
    RS232Data.port = port;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        RS232_Open();
        if (RS232Data.isOpen == 1) {
            MSG_Send_get_SW_version();
            return;
        }
    }
    // Written straight into the log, without the time stamp of a status line.
    InsertTextBoxLine(apData_pmain, MAIN_MESSAGE_LOG, 0, "fail to open COM port");
}

}  // namespace

void fCOM_ShowConnected(int connected)
{
    const int on = connected ? 1 : 0;
    const ConnectionLook& look = kLooks[static_cast<std::size_t>(on)];
    SetCtrlVal(apData_pmain, MAIN_COM_LED, look.led);
    SetCtrlAttribute(apData_pmain, MAIN_CONNECT_BUTTON, ATTR_LABEL_TEXT, look.buttonLabel);
    for (const ControlId control : kOnlineFirst) SetCtrlAttribute(apData_pmain, control, ATTR_DIMMED, 1 - on);
    SetCtrlAttribute(apData_pmain, MAIN_COM_PORT, ATTR_DIMMED, on);
    SetCtrlAttribute(apData_pmain, MAIN_ONLINE_1, ATTR_DIMMED, 1 - on);
}

void fCOM_Disconnect()
{
    RS232_Close();
    if (RS232Data.isOpen == 1) return;
    if (bComConnected == 1) fUTI_ShowMessage("Close COM");
    bComConnected = 0;
    // The acknowledgement of a pending write can no longer arrive, nor can test data.
    fPRO_SetProgramming(0);
    fDAG_StopRecording();
    fCOM_ShowConnected(0);
}

void fCOM_PortLost()
{
    if (RS232Data.portLost == 0 || RS232Data.isOpen == 0) return;
    fUTI_ShowMessage("COM port lost");
    fCOM_Disconnect();
}

int onOpenCom(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (RS232Data.isOpen == 0) {
        // Connecting reads the controller into the panel.
        if (fGRD_ConfirmReplace("Connecting reads the controller and replaces them. Connect anyway?")) Connect();
    } else
        fCOM_Disconnect();
    return 0;
}

int onChangePort(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int port = 0;
    GetCtrlVal(apData_pmain, MAIN_COM_PORT, port);
    RS232Data.port = port;
    return 0;
}
