// Checks of what a program or function wrote on stdout or stderr.
#pragma once

#include <gtest/gtest.h>

#include <string>

// A captured stream holds `has` somewhere, or, when `has` is null, nothing at all.
inline void ExpectStream(const std::string& text, const char* has)
{
    if (has)
        EXPECT_NE(text.find(has), std::string::npos) << text;
    else
        EXPECT_EQ(text, "");
}
