// What operator scripts and tests read of the running program: every panel's state as JSON.
// (Pictures of panels and controls are the toolkit's own: SavePanelImage, SaveCtrlImage.)
#pragma once

#include <string>

// The state of every loaded panel and tab page as JSON:
//   {"controls": {NAME: {"kind", "value", "dimmed", "visible", "label", "color", "callback",
//                        and by kind "items"/"values", "lines", "active"/"pages", "ops", "series"}},
//    "panels": {"MAIN": {"visible": true, "title": "KestaService"}, ...}, "popups": [{"title", "text"}, ...],
//    "session": {"state": "closed"|"opening"|...|"reconnecting", "request": "none"|"read"|"write"}}
std::string DumpPanels();
