// The one application of a test program, whatever its tests need and in whichever order they
// run. A program on the windows gets the toolkit's own start-up (InitCVIRTE, a QApplication,
// offscreen; tests/support/kesta_panels.cpp): a test that made a QCoreApplication first would
// leave every later panel load failing, so tests never make one themselves. A program on the
// core alone gets a QCoreApplication (tests/support/core_application.cpp), which is all the
// serial driver's event delivery needs. Idempotent; fails the current test when start-up fails.
#pragma once

void StartTestApplication();
