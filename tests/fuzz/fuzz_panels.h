// Start-up shared by the fuzz targets that drive code which refreshes the panels.
#pragma once

// Starts the toolkit offscreen, loads the three panels from the source tree's resource,
// initialises the CAN message and OEM preset databases, and answers every popup at once.
// Aborts when a panel does not load: a target without its panels fuzzes nothing.
void StartFuzzPanels();

// Delivers what the widgets posted to themselves while an input ran (text layout and
// scroll range updates), as the program's event loop does; left alone it piles up. Runs
// no timer and reads no port.
void SettleFuzzPanels();
