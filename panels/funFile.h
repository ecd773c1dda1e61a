// File commands: open, save, save as default, the pedal type field, and exit.
#pragma once

#include <string_view>

// The popup of a file that cannot be opened (or fails its checks).
inline constexpr std::string_view kOpenFailedTitle = "Open File";
inline constexpr std::string_view kOpenFailedText = "Open failed";

int onOpenFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onSaveFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onSaveDefaultFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onFocusType(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onExit(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
