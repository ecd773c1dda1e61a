/*
 * Defines the three panel handles and the operator's access level, all zero until set.
 */
#include "panels/panelHandles.h"

int apData_pmain;
int apData_pabout;
int apData_pdiag;
int gUserType;
