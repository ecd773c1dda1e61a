// The status banner at the top of the main panel: where the connection stands and how the
// last operation ended, in colour, readable from across the bench.
#pragma once

#include <string>

#include "protocol/mMessage.h"

// Shows the outcome of the last operation (a write and its read-back, a verify, no answer, a
// file loaded and not yet written).
void fBAN_ShowOutcome(const MsgOutcome& outcome);
// Redraws the connection line from the session, the port and the controller's identity.
void fBAN_ShowConnection();
// What the banner shows, for the dump and tests.
struct BannerState {
    std::string connection;
    MsgOutcome outcome;
};
const BannerState& fBAN_State();
// Back to the start: not connected (as the session says), no outcome; the banner shows so
// when the main panel is loaded. Part of KestaService_ResetState, after the session's reset.
void fBAN_Reset();
