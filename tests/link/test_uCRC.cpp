// CRC-16/CCITT-FALSE: reference vectors, the nibble tables, and folding in pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "link/uCRC.h"

namespace {

// Each call starts from CRC_Init, so a result never depends on an earlier test; the length is cast
// to uint8_t, so inputs must be at most 255 bytes.
std::uint16_t CrcOf(const std::vector<std::uint8_t>& bytes)
{
    CRC_Init();
    return CRC_Handler(bytes.data(), static_cast<std::uint8_t>(bytes.size()));
}

std::vector<std::uint8_t> Ascii(const char* text)
{
    return {reinterpret_cast<const std::uint8_t*>(text),
            reinterpret_cast<const std::uint8_t*>(text) + std::strlen(text)};
}

TEST(Crc, ReferenceVectors)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        std::uint16_t expected;
    };
    // An empty input folds nothing in and returns the start value 0xFFFF unchanged.
    const Case cases[] = {
        {"digits 1 to 9", Ascii("123456789"), 0x29B1},
        {"abc", Ascii("abc"), 0x514A},
        {"nothing", {}, 0xFFFF},
        {"one zero byte", {0x00}, 0xE1F0},
        {"one 0xFF byte", {0xFF}, 0xFF00},
    };
    for (const Case& c : cases) EXPECT_EQ(CrcOf(c.data), c.expected) << c.name;
}

TEST(Crc, NibbleTableEntries)
{
    struct Case {
        int index;
        std::uint16_t word;
    };
    // Each table entry holds one byte of a 16-bit word, so entry 1 (0x1021, the polynomial) splits
    // into 0x10 in the high table and 0x21 in the low table.
    for (const Case c : {Case{0, 0x0000}, Case{1, 0x1021}, Case{15, 0xF1EF}}) {
        EXPECT_EQ(CRC16_LookupHigh[c.index], c.word >> 8) << "entry " << c.index;
        EXPECT_EQ(CRC16_LookupLow[c.index], c.word & 0xFF) << "entry " << c.index;
    }
}

TEST(Crc, PiecesFoldIntoOneValueAndInitRestarts)
{
    const auto digits = Ascii("123456789");
    CRC_Init();
    // The first four digits fold into the running value, and the last five continue from it, so
    // the two calls together give the whole string's CRC.
    CRC_Handler(digits.data(), 4);
    EXPECT_EQ(CRC_Handler(digits.data() + 4, 5), 0x29B1);
    // Without a new CRC_Init the running value carries on.
    EXPECT_NE(CRC_Handler(digits.data(), 9), 0x29B1);
    EXPECT_EQ(CrcOf(digits), 0x29B1);
}

}  // namespace
