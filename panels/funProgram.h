// Programming commands: read, write and check the controller's configuration, CAN
// message import and export, and the programming flag.
#pragma once

#include <string_view>

#include "protocol/mMessage.h"

// Programming flag: 1 while a configuration write is pending.
void fPRO_SetProgramming(int value);
void fPRO_GetProgramming(int* value);

int onReadProgram(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onWriteProgram(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onCheckProgram(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onImportCAN(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onSaveMSG(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Compare the panel with a configuration (.ccs) or settings (.svt) file: a popup "Compare"
// with one line per differing field, or "No differences".
int onLoadCCS(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onLoadSVT(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onPInf(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Shows the review of a write (the fields that change, corrections marked, what changed on
// the controller since it was read, what does not suit the product) and asks whether to
// send it. Unanswered in a script it is yes, except over a change on the controller.
bool fPRO_ReviewWrite(const WriteReview& review);
// Another controller answers a write: asks whether to read it as a new connection.
bool fPRO_OtherController(std::string_view seen, std::string_view connected);
