#include "panels/funCMSetup.h"

void fCMS_LimitVal() {}
void fCMS_NoFixedLimit() {}
void fCMS_SPLEN() {}
int onCheckLimit(int, int, int event, void*, int, int) { return 0; }
