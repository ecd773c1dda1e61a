// Cruise and limit setup: entry limits, the no-fixed-limit and speed limiter switches.
#pragma once

// Clamps the speed and resistance entries and computes the ON/OFF2 window.
void fCMS_LimitVal();
void fCMS_NoFixedLimit();
void fCMS_SPLEN();

int onCheckLimit(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
