#include "model/mCMdatabase.h"

OemPresetTable CMBData;

void CMB_Init() {}
