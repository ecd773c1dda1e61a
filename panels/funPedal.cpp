#include "panels/funPedal.h"

void fPDL_DrawPedale() {}
