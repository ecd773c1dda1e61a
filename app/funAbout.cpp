#include "app/funAbout.h"

void fUTI_Helper() {}
int onAbout(int, int, int event, void*, int, int) { return 0; }
int onCloseAbout(int, int, int event, void*, int, int) { return 0; }
int onAboutChange(int, int, int event, void*, int, int) { return 0; }
