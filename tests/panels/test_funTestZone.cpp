// Switch resistance windows: the window rule and its use on the resistor switch page.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "panels/funTestZone.h"

namespace {

struct WindowCase {
    const char* name;
    double ohms;
    int upper, lower;
};

TEST(WindowRule, ResistanceGivesTheWindowOfReadings)
{
    const WindowCase cases[] = {
        {"short circuit reads 0", 0, 6, 0},
        {"680 ohm reads 127.5", 680, 133, 121},
        {"10 ohm keeps its reading as lower bound", 10, 9, 3},
        {"near the top the upper bound is pinned", 33000, 255, 243},
        {"very large resistance clamps the reading", 1e9, 255, 248},
        {"largest finite value", DBL_MAX, 255, 248},
        {"negative resistance taken as 0", -5, 6, 0},
        {"-680 would divide by zero", -680, 6, 0},
        {"not a number taken as 0", std::nan(""), 6, 0},
    };
    for (const WindowCase& c : cases) {
        const SwitchWindow w = fTEZ_Window(c.ohms);
        EXPECT_EQ(w.upper, c.upper) << c.name;
        EXPECT_EQ(w.lower, c.lower) << c.name;
    }
}

}  // namespace
