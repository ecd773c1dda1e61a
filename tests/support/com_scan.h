// Waiting out the background device listing, so that no scan a test started is still running
// into the next test (or the next repetition of the same one), where it would make that
// test's own scan be refused and would call a device lister the test has already taken away.
#pragma once

#include <vector>

#include "serial/comports.h"
#include "tests/support/run_until.h"

// Waits for a scan under way to deliver, then runs one of its own to the end; the list is
// then idle. Returns false when a scan never delivers.
inline bool SettleDeviceScans()
{
    bool started = false;
    bool delivered = false;
    return RunUntil([&] {
        if (!started) started = ComScanDevices([&](std::vector<ComDevice>) { delivered = true; });
        return delivered;
    });
}
