// File commands: open, save, save as default, the pedal type field, and exit.
#pragma once

int onOpenFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onSaveFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onSaveDefaultFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onFocusType(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onExit(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
