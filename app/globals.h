// What the program shell owns and every layer reads: the handles of the three panels and the
// operator's access level; and the one reset of the global state of every module.
#pragma once

extern int apData_pmain;
extern int apData_pabout;
extern int apData_pdiag;

// Operator access level: bit 0 and bit 1 toggled by the two access codes.
extern int gUserType;

// Puts every global the modules expose back to its value at program start, before start-up
// fills any of it: zero configuration records (objCMAdd included), bOldver, gUserType,
// fDAGData_bDebug, fDAGData_bPlotReported, the link record (RS232Data), the controller
// identity (MSGData), the last frame and test record, apData_bCheckPort, bComConnected, an
// empty CAN message database, no OEM presets (start-up loads them with CMB_Init) and an edit
// guard that counts nothing as edited and names no file. The panel handles stay, and nothing
// on a panel changes. Closes no port and leaves the link's receive ring alone: disconnect
// first.
void KestaService_ResetState();
