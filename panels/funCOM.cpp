#include "panels/funCOM.h"

int bComConnected;

int onOpenCom(int, int, int event, void*, int, int) { return 0; }
int onChangePort(int, int, int event, void*, int, int) { return 0; }
