// The handles of the three panels, and the operator's access level: what every panel reads.
#pragma once

extern int apData_pmain;
extern int apData_pabout;
extern int apData_pdiag;

// Operator access level: bit 0 and bit 1 toggled by the two access codes.
extern int gUserType;
