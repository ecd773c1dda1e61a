// The CAN message table: bit renumbering, showing sets, deleting database entries.
#include <gtest/gtest.h>

#include "panels/funCAN.h"

namespace {

struct RenumberCase {
    const char* name;
    int mb, lb;          // MSB numbering
    int newMb, newLb;    // LSB numbering
};

TEST(MsbToLsb, ConvertsBothBitNumbers)
{
    const RenumberCase cases[] = {
        {"value inside one byte: byte index mirrored", 7, 0, 63, 56},
        {"value over two bytes: whole order reversed", 13, 0, 50, 63},
        {"mb below lb: byte index mirrored", 0, 7, 56, 63},
        {"exactly eight apart: reversed", 8, 0, 55, 63},
    };
    for (const RenumberCase& c : cases) {
        std::uint8_t mb = static_cast<std::uint8_t>(c.mb), lb = static_cast<std::uint8_t>(c.lb);
        fCan_MSB2LSB(mb, lb);
        EXPECT_EQ(mb, c.newMb) << c.name;
        EXPECT_EQ(lb, c.newLb) << c.name;
    }
}

}  // namespace
