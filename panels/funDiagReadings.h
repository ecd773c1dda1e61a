// The Diagnostics panel's readings of the latest test record, and the speed-factor step
// commands.
#pragma once

#include "protocol/diagRecording.h"
#include "protocol/readings.h"

// Refreshes the Diagnostics panel from APP_COM_PRINT while the panel is open.
void MSG_Check();
// Computes the displayed speed and pedal position from APP_COM_PRINT, the panel's two speed
// factors and the main panel's pedal calibration points, exactly as MSG_Check shows them.
MsgReading MSG_Reading();
// The record in APP_COM_PRINT with what the Diagnostics panel displays for it.
DiagSample fDAG_SampleFromRecord();

// Diagnostics panel: step the tuned speed factor up or down.
int onPlus(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onMinus(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
