#include "panels/funProgram.h"

static int apData_ppro;

void fPRO_SetProgramming(int value) { apData_ppro = value; }
void fPRO_GetProgramming(int* value) { *value = apData_ppro; }
int onReadProgram(int, int, int event, void*, int, int) { return 0; }
int onWriteProgram(int, int, int event, void*, int, int) { return 0; }
int onCheckProgram(int, int, int event, void*, int, int) { return 0; }
int onImportCAN(int, int, int event, void*, int, int) { return 0; }
int onSaveMSG(int, int, int event, void*, int, int) { return 0; }
int onLoadCCS(int, int, int event, void*, int, int) { return 0; }
int onLoadSVT(int, int, int event, void*, int, int) { return 0; }
int onPInf(int, int, int event, void*, int, int) { return 0; }
