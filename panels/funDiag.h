// The Diagnostics panel: open, start and stop the test-data stream, write the tuned
// speed factor back to the main panel; the chart of the records, recording them to a file,
// and opening a recording again.
#pragma once

// 1 while the Diagnostics panel is open.
extern int fDAGData_bDebug;
// 1 once the log has said why the chart cannot be drawn: it says so once a session, not at
// every opening of the panel.
extern int fDAGData_bPlotReported;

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

// Takes the record just copied into APP_COM_PRINT onto the chart and into the recording, while
// the panel is open. Called by the test-data handler for every record.
void fDAG_OnRecord();

// Ends a recording, if one runs: the log says "Recorded N records to FILE".
void fDAG_StopRecording();

int onRecord(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onOpenRecording(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onSaveChartImage(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The chart's span, pause and series switches.
int onChartView(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
