// The three panels of the real resource, loaded once per test program.
#pragma once

#include <string>

#include "tests/support/test_application.h"

// Starts the toolkit (offscreen), registers the program's callbacks, loads the main, About
// and Diagnostics panels into apData_pmain, apData_pabout and apData_pdiag, and paces the
// timer as the program does.
// Idempotent: call it in every SetUp. Fails the current test when a panel does not load.
void StartKestaPanels();

// The control's value as text ("" when it cannot be read).
std::string CtrlText(int panel, int control);

// Panel handle of page 0 (digital switches) or 1 (resistor switches) of MAIN_SWITCH_TAB.
int PageHandle(int page);

// A settings folder of this test program, made at its start; XDG_CONFIG_HOME points at it from
// then on, also for the programs it starts, so that no test reads or writes the user's own.
std::string TestSettingsDir();

// Directory of the build tree (where the program and its resource lie), absolute.
std::string BuildDir();
