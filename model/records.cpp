/*
 * Defines the global configuration records, and copies them out as one value and back in, so that
 * a caller can keep the current records and restore them later.
 */
#include "model/records.h"

PedalRecord objPedal;
PpmRecord objPPM;
CmRecord objCM;
SpdLmtRecord objSPDLMT;
CanRecord objCAN;
ExtRecord objEXT;
CmAddRecord objCMAdd;

ConfigRecords REC_Keep() { return {objPedal, objPPM, objCM, objSPDLMT, objCAN, objEXT, objCMAdd}; }

void REC_Restore(const ConfigRecords& records)
{
    objPedal = records.pedal;
    objPPM = records.ppm;
    objCM = records.cm;
    objSPDLMT = records.spdlmt;
    objCAN = records.can;
    objEXT = records.ext;
    objCMAdd = records.cmAdd;
}
