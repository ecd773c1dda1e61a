// The program shell: start-up, the timer, access levels and the feature switches.
#pragma once

#include <span>

#include "app/globals.h"
#include "toolkit/userint.h"

inline constexpr const char* kPanelResourceFile = "KestaService.uir";

// Starts the program, runs it, and returns the exit status (0, or -1 when start-up fails).
int KestaService_Main(int argc, char* argv[]);

// Paces the main panel's timer: the resource's interval while the serial line is in use,
// a long one once it has been quiet for about a second; anything sent or received brings
// the short one back at once. A complete line (or a lost port) is dispatched as soon as the
// driver reports it, from the event loop; the tick dispatches whatever that left. Needs the
// main panel loaded; part of start-up.
void KestaService_PaceTimer();

// Every callback name the panel resource may bind, with its function.
std::span<const CallbackBinding> KestaCallbacks();

int onTimer(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int oncomNinit(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onSAVIOR(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onRpmSafety(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onManualGearEN(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onSPLEN(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onNoFixedLimit(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
