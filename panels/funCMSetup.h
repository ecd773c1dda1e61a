// Cruise and limit setup: entry limits, the no-fixed-limit and speed limiter switches.
#pragma once

// Takes the switch type from the panel, computes the ON/OFF2 window for switch type 7, and
// clamps the resistance and speed entries to their ranges, writing each back as decimal
// text. The feature bits come from the configuration record.
void fCMS_LimitVal();
// Follows MAIN_NO_FIXED_LIMIT: "NO LIMIT", or the record's limit held to 80..150 km/h.
void fCMS_NoFixedLimit();
// Follows MAIN_SPEED_LIMITER and logs the change.
void fCMS_SPLEN();

int onCheckLimit(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
