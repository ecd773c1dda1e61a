// The Diagnostics panel: open, start and stop the test-data stream, write the tuned
// speed factor back to the main panel.
#pragma once

// 1 while the Diagnostics panel is open.
extern int fDAGData_bDebug;

// Resets the panel's displays and copies the speed factor from the main panel.
void fDAG_Init();

int onDiag(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onDebug(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onCloseDiag(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onTune(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
