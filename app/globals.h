// The one reset of the global state of every module (and, through panels/panelHandles.h,
// the panels' handles and the operator's access level).
#pragma once

#include "panels/panelHandles.h"

// Puts every global the modules expose back to its value at program start, before start-up
// fills any of it: zero configuration records (objCMAdd included), bOldver, gUserType,
// fDAGData_bDebug, fDAGData_bPlotReported, the link record (RS232Data), the controller
// identity (MSGData), the last frame and test record, the session (closed, nothing asked),
// an empty CAN message database, no OEM presets (start-up loads them with CMB_Init), an
// empty message log and an edit guard that counts nothing as edited and names no file. The
// panel handles stay, and nothing on a panel changes. Closes no port and leaves the link's
// receive ring alone: disconnect first.
void KestaService_ResetState();
