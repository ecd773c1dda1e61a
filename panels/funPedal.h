// The pedal calibration drawn as lines on MAIN_PEDAL_CANVAS.
#pragma once

void fPDL_DrawPedale();
