// Control binding, the message log, and the conversions they use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "panels/funUtility.h"

namespace {

TEST(WindowOhms, WindowBoundsGiveTheResistance)
{
    struct Case {
        int upper, lower, ohms;
    };
    const Case cases[] = {
        {0, 0, 0}, {127, 127, 674}, {100, 101, 442}, {200, 180, 1987}, {254, 254, 172720}, {255, 255, 172720},
        // Switch type 7 passes two 16-bit values; the centre is capped all the same.
        {60000, 60000, 172720},
    };
    for (const Case& c : cases) EXPECT_EQ(fUTI_WindowOhms(c.upper, c.lower), c.ohms) << c.upper << "," << c.lower;
}

TEST(HexParse, WholeTextOrNothing)
{
    struct Case {
        const char* text;
        std::int32_t value;
        const char* afterwards;  // the caller's text is upper-cased as far as it was read
    };
    const Case cases[] = {
        {"1a2", 418, "1A2"},
        {"ffff", 0xFFFF, "FFFF"},
        {"0x1A", 0, "0X1A"},
        {"12G", 0, "12G"},
        {" 1", 0, " 1"},
        {"", 0, ""},
        {"ffffffff", -1, "FFFFFFFF"},
        {"123456789", 0x23456789, "123456789"},  // high digits shift out
    };
    for (const Case& c : cases) {
        char text[16];
        std::strcpy(text, c.text);
        EXPECT_EQ(fUTI_GetH2L(text), c.value) << c.text;
        EXPECT_STREQ(text, c.afterwards) << c.text;
    }
    EXPECT_EQ(fUTI_GetH2L(nullptr), 0);
}

}  // namespace
