#include "model/records.h"

PedalRecord objPedal;
PpmRecord objPPM;
CmRecord objCM;
SpdLmtRecord objSPDLMT;
CanRecord objCAN;
ExtRecord objEXT;
CmAddRecord objCMAdd;
