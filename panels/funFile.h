// File commands: open, save, save as default, the pedal type field, and exit.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "model/config.h"
#include "toolkit/fileplaces.h"

// Read at start-up from the current folder when it is there, written by "Save as default".
inline constexpr const char* kDefaultSettingsFile = "default.svt";

// The popup of a file that cannot be opened (or fails its checks).
inline constexpr std::string_view kOpenFailedTitle = "Open File";
inline constexpr std::string_view kOpenFailedText = "Open failed";

// One line of the "Open failed" popup: the path as the operator knows it (relative to
// projectDir when it lies under it) and why the last load refused it (CFG_LastError).
std::string fFIL_FailedLine(std::string_view path, std::string_view projectDir);

// Every kind of file the program reads or writes, with what the file popups call it
// ("Settings files" for *.svt); registered with RegisterFileKinds at start-up.
std::span<const FilePopupKind> fFIL_FileKinds();

int onOpenFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onSaveFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onSaveDefaultFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onFocusType(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onExit(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The controller's configuration has been read (on connect or by Read) while the panel
// holds a file's (or a backup's) that differs from it: lists the differences and asks
// whether to keep the file's values on the panel, so that Write sends them (unanswered: yes).
// Returns true when they are kept: the panel then counts as edited against the controller.
// False, with nothing done, when the panel holds no file's configuration or it equals the
// controller's, or the operator chose the controller's: the caller shows that.
bool fFIL_KeepFileValues(const Config& fromController);

// Reports a save of file in the message log: done when result is 1, else "Save failed ->
// FILE: reason" (CFG_LastError). Returns true when the save succeeded.
bool fFIL_ReportSave(int result, std::string_view file, std::string_view done);
