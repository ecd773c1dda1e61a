#include "panels/funFile.h"

#include "link/uRS232Link.h"
#include "toolkit/userint.h"

int onOpenFile(int, int, int event, void*, int, int) { return 0; }
int onSaveFile(int, int, int event, void*, int, int) { return 0; }
int onSaveDefaultFile(int, int, int event, void*, int, int) { return 0; }
int onFocusType(int, int, int event, void*, int, int) { return 0; }
int onExit(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (RS232Data.isOpen) RS232_Close();
    QuitUserInterface(0);
    return 0;
}
