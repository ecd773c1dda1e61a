#include "panels/funProgram.h"

#include "protocol/mMessage.h"
#include "toolkit/userint.h"

static int apData_ppro;

void fPRO_SetProgramming(int value) { apData_ppro = value; }
void fPRO_GetProgramming(int* value) { *value = apData_ppro; }

int onReadProgram(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // A write left pending by a controller that never acknowledged would otherwise turn
    // this read into a write of the panel's values.
    fPRO_SetProgramming(0);
    MSG_Send_Get_Configuration();
    return 0;
}

int onWriteProgram(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // Read first: the reply fills the fields no control carries, then the panel is laid
    // over them and the result is sent.
    fPRO_SetProgramming(1);
    MSG_Send_Get_Configuration();
    return 0;
}

int onCheckProgram(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    MSG_Send_Get_CRC();
    return 0;
}

int onImportCAN(int, int, int, void*, int, int) { return 0; }
int onSaveMSG(int, int, int, void*, int, int) { return 0; }
int onLoadCCS(int, int, int, void*, int, int) { return 0; }
int onLoadSVT(int, int, int, void*, int, int) { return 0; }
int onPInf(int, int, int, void*, int, int) { return 0; }
