#include "protocol/funDiag.h"

#include "toolkit/userint.h"

int fDAGData_bDebug;

void fDAG_Init() {}
int onDiag(int, int, int event, void*, int, int) { return 0; }
int onDebug(int, int, int event, void*, int, int) { return 0; }
int onCloseDiag(int, int, int event, void*, int, int) { return 0; }
int onTune(int, int, int event, void*, int, int) { return 0; }
