#include "app/globals.h"

#include <cstring>

#include "link/uRS232Link.h"
#include "model/mCANdatabase.h"
#include "model/mCMdatabase.h"
#include "model/mConfigure.h"
#include "model/records.h"
#include "panels/funCOM.h"
#include "panels/funGuard.h"
#include "protocol/funDiag.h"
#include "protocol/mMessage.h"

int apData_pmain;
int apData_pabout;
int apData_pdiag;
int gUserType;

void KestaService_ResetState()
{
    REC_Restore(ConfigRecords{});
    bOldver = 0;
    gUserType = 0;
    fDAGData_bDebug = 0;
    fDAGData_bPlotReported = 0;
    RS232Data = RS232Record{};
    MSGData = MsgRecord{};
    std::memset(APP_INMESSAGE, 0, sizeof APP_INMESSAGE);
    std::memset(APP_COM_PRINT, 0, sizeof APP_COM_PRINT);
    apData_bCheckPort = 0;
    bComConnected = 0;
    CAMData = CanDatabase{};
    CMBData = OemPresetTable{};
    fGRD_Reset();
}
