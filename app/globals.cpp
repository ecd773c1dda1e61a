/*
 * Returns every module's globals to their start values in one function. Each record is replaced by
 * a value-initialised one, the two raw message buffers are zeroed, and each module with hidden
 * state clears it through its own reset call.
 */
#include "app/globals.h"

#include <cstring>

#include "link/uRS232Link.h"
#include "model/config.h"
#include "model/mCANdatabase.h"
#include "model/mCMdatabase.h"
#include "model/mConfigure.h"
#include "model/messageLog.h"
#include "model/records.h"
#include "panels/funBanner.h"
#include "panels/funCOM.h"
#include "panels/funDiag.h"
#include "panels/funEdits.h"
#include "panels/funGuard.h"
#include "protocol/mMessage.h"
#include "protocol/session.h"

void KestaService_ResetState()
{
    CFG_Current() = Config{};
    objCMAdd = CmAddRecord{};
    bOldver = 0;
    gUserType = 0;
    fDAGData_bDebug = 0;
    fDAGData_bPlotReported = 0;
    RS232Data = RS232Record{};
    MSGData = MsgRecord{};
    // sizeof on an array name gives the whole array's bytes, not a pointer's, so each buffer is
    // cleared end to end.
    std::memset(APP_INMESSAGE, 0, sizeof APP_INMESSAGE);
    std::memset(APP_COM_PRINT, 0, sizeof APP_COM_PRINT);
    SES_Reset();
    MSG_Reset();
    CMBData = OemPresetTable{};
    LOG_Clear();
    fGRD_Reset();
    fEDT_Reset();
    fBAN_Reset();
}
