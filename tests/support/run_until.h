// Waiting in tests for something the event loop brings (a serial answer, a timer tick),
// always bounded so that a missing answer fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <functional>

#include "toolkit/userint.h"

// Runs the event loop until done() holds, for at most about five seconds; returns done().
inline bool RunUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ProcessEventsFor(10);
    }
    return true;
}
