#include "panels/funTestZone.h"

SwitchWindow fTEZ_Window(double) { return {}; }
void fTEZ_SetCount2Obj() {}
