// File commands: open, save, save as default, the pedal type field, and exit.
#pragma once

#include <string_view>

int onOpenFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onSaveFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onSaveDefaultFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onFocusType(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onExit(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Reports a save of file in the message log: done when result is 1, else "Save failed ->
// FILE: reason" (CFG_LastError). Returns true when the save succeeded.
bool fFIL_ReportSave(int result, std::string_view file, std::string_view done);
