#include "panels/funBanner.h"

namespace {
BannerState gBanner;
}

void fBAN_ShowOutcome(const MsgOutcome& outcome) { gBanner.outcome = outcome; }
void fBAN_ShowConnection() {}
const BannerState& fBAN_State() { return gBanner; }
void fBAN_Reset() { gBanner = {}; }
