// The Diagnostics panel: open, start and stop the test-data stream, write the tuned
// speed factor back to the main panel.
#pragma once

// 1 while the Diagnostics panel is open.
extern int fDAGData_bDebug;

// Resets the panel's displays and copies the speed factor from the main panel.
void fDAG_Init();
// The link is closed or lost: the "Data received" lamp goes off and the readings are greyed,
// so that the last values are not taken for live ones.
void fDAG_LinkLost();
// A controller is connected again: the readings are live again, and the test-data stream is
// asked for again if the operator had started it and the panel is still open.
void fDAG_LinkBack();

int onDiag(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onDebug(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onCloseDiag(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onTune(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
