#include "panels/funUtility.h"

void fUTI_SetObj2Table() {}
void fUTI_SetTable2Obj() {}
std::int32_t fUTI_GetH2L(char*) { return 0; }
void fUTI_ShowMessage(std::string_view) {}
void fUTI_UpdateDimmed() {}
void fUTI_UpdateTabDimmed() {}
int fUTI_WindowOhms(int, int) { return 0; }
