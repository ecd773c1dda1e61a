#include "panels/funFile.h"

int onOpenFile(int, int, int event, void*, int, int) { return 0; }
int onSaveFile(int, int, int event, void*, int, int) { return 0; }
int onSaveDefaultFile(int, int, int event, void*, int, int) { return 0; }
int onFocusType(int, int, int event, void*, int, int) { return 0; }
int onExit(int, int, int event, void*, int, int) { return 0; }
