// CAN message database: importing sets, the full table, and the file signal record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "model/mCANdatabase.h"

namespace {

// Keeps the global CAMData aside and empties it with CAM_Init before each test, then restores it,
// so every test starts from zero sets and leaves the global as it found it.
class CanDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = CAMData;
        CAM_Init();
    }
    void TearDown() override { CAMData = saved_; }

private:
    CanDatabase saved_{};
};

using Record = std::array<std::uint8_t, kCanImportRecordSize>;

// The record layout is the name from byte 0 (at most kCanNameSize bytes copied, the rest left
// zero), the mode at byte 120 and four 14-byte signals from byte 121.
Record namedRecord(const std::string& name, std::uint8_t mode = 0)
{
    Record rec{};
    std::memcpy(rec.data(), name.data(), std::min<std::size_t>(name.size(), kCanNameSize));
    rec[120] = mode;
    return rec;
}

TEST_F(CanDatabaseTest, SetsAreAppendedInImportOrder)
{
    const Record first = namedRecord("first", 1);
    const Record second = namedRecord("second", 0);
    // Sets go to entry count + 1 whatever index is passed, and entries start at 1.
    CAM_Import(7, first.data());  // the list index given by the caller plays no part
    CAM_Import(3, second.data());
    ASSERT_EQ(CAMData.count, 2);
    EXPECT_STREQ(CAMData.entry[1].name, "first");
    EXPECT_EQ(CAMData.entry[1].canMode, 1);
    EXPECT_STREQ(CAMData.entry[2].name, "second");
    EXPECT_EQ(CAMData.entry[2].canMode, 0);
}

TEST_F(CanDatabaseTest, FileSignalRecordFieldsAndIdentifierHalves)
{
    struct Case {
        const char* what;
        std::array<std::uint8_t, 14> bytes;
        std::uint8_t inUse;
        std::uint32_t id;
        std::uint16_t idHigh;
        std::uint8_t mb, lb;
        std::uint16_t res;
    };
    // Signal layout: byte 0 in use, bytes 1-2 the identifier's low half, bytes 3-4 its high half
    // (both little-endian), bytes 7 and 8 mb and lb, bytes 9-10 res little-endian, and bytes 5, 6,
    // 11, 12 and 13 unread. For example, 0x34, 0x12 gives 0x1234.
    const Case cases[] = {
        {"extended identifier",
         {1, 0x34, 0x12, 0xF0, 0x18, 0, 0, 63, 56, 0x0B, 0x0A, 0, 0, 0},
         1,
         0x1234,
         0x18F0,
         63,
         56,
         0x0A0B},
        {"every identifier byte set",
         {0, 0xFF, 0xFE, 0xFD, 0xFC, 0, 0, 7, 0, 0xFF, 0xFF, 0, 0, 0},
         0,
         0xFEFF,
         0xFCFD,
         7,
         0,
         0xFFFF},
        {"reserved bytes ignored",
         {1, 0x01, 0x00, 0x00, 0x00, 0xAA, 0xBB, 13, 0, 0x64, 0x00, 0xCC, 0xDD, 0xEE},
         1,
         0x0001,
         0x0000,
         13,
         0,
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CanMsgSignal s = CAM_DecodeSignal(c.bytes.data());
        EXPECT_EQ(s.inUse, c.inUse);
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.idHigh, c.idHigh);
        EXPECT_EQ(s.mb, c.mb);
        EXPECT_EQ(s.lb, c.lb);
        EXPECT_EQ(s.res, c.res);

        std::array<std::uint8_t, 14> back{};
        // The 0xEE fill shows any byte the encoder leaves unwritten; the expectation is zeros in
        // the unread positions.
        back.fill(0xEE);
        CAM_EncodeSignal(s, back.data());
        std::array<std::uint8_t, 14> clean = c.bytes;
        for (int reserved : {5, 6, 11, 12, 13}) clean[reserved] = 0;
        EXPECT_EQ(back, clean);
    }
}

TEST_F(CanDatabaseTest, ImportReadsSignalsAndGetRecordGivesTheRecordBack)
{
    Record rec = namedRecord("Van", 1);
    const std::uint8_t sig2[14] = {1, 0x78, 0x56, 0x34, 0x12, 0, 0, 15, 8, 0x10, 0x27, 0, 0, 0};
    // Signal 2 starts at 121 + 28 = 149; its bytes give id 0x5678, idHigh 0x1234 and res 0x2710,
    // which is 10000.
    std::memcpy(rec.data() + 121 + 14 * 2, sig2, 14);
    CAM_Import(1, rec.data());
    EXPECT_EQ(CAMData.entry[1].signal[2].id, 0x5678u);
    EXPECT_EQ(CAMData.entry[1].signal[2].idHigh, 0x1234);
    EXPECT_EQ(CAMData.entry[1].signal[2].res, 10000);

    Record back{};
    back.fill(0xEE);
    CAM_GetRecord(1, back.data());
    // The 0xEE-filled buffer must equal the imported record, so CAM_GetRecord writes every byte,
    // zeros included.
    EXPECT_EQ(back, rec);
}

TEST_F(CanDatabaseTest, LongNameIsCutTo119Characters)
{
    Record rec{};
    rec.fill('n');  // no terminator anywhere in the name field, nor after it
    // Even with no terminator anywhere, the stored name stops at 119 characters, leaving room for
    // its terminator.
    CAM_Import(1, rec.data());
    EXPECT_EQ(std::strlen(CAMData.entry[1].name), 119u);
}

TEST_F(CanDatabaseTest, TwentyFifthImportIsRefused)
{
    for (int i = 1; i <= kCanDatabaseMax; ++i) {
        ASSERT_TRUE(CAM_HasRoom());
        const Record rec = namedRecord("set " + std::to_string(i));
        CAM_Import(i, rec.data());
    }
    EXPECT_FALSE(CAM_HasRoom());
    // Twenty-four imports fill the table; the last name is "set 24", and this copy is used to show
    // the extra import leaves it untouched.
    const CanMsgSet last = CAMData.entry[kCanDatabaseMax];

    const Record extra = namedRecord("one too many", 1);
    CAM_Import(25, extra.data());
    EXPECT_EQ(CAMData.count, kCanDatabaseMax);
    EXPECT_EQ(std::memcmp(&CAMData.entry[kCanDatabaseMax], &last, sizeof last), 0);
    EXPECT_STREQ(CAMData.entry[kCanDatabaseMax].name, "set 24");
}

TEST(CanNameFit, CutsAtUtf8CharacterBoundaries)
{
    const struct {
        const char* name;
        std::string text;
        std::size_t maxBytes;
        std::size_t fit;
    } rows[] = {
        {"short enough", "abc", 5, 3},
        {"exactly full", "abcde", 5, 5},
        {"ASCII cut", "abcdef", 5, 5},
        {"two-byte character split", "abcd\xC3\xA9", 5, 4},
        {"two-byte character whole", "abc\xC3\xA9x", 5, 5},
        {"three-byte character split after 1", "abcd\xE2\x82\xAC", 5, 4},
        {"three-byte character split after 2", "abc\xE2\x82\xAC", 5, 3},
        {"four-byte character split after 3", "a\xF0\x9F\x9A\x97", 4, 1},
        {"nothing fits", "\xE2\x82\xAC", 2, 0},
        // Bytes that are no UTF-8 (Latin-1, say) are cut where the limit says.
        {"stray continuation bytes", "\x80\x80\x80\x80\x80\x80", 5, 5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The result is the largest byte count no greater than maxBytes that ends between whole
        // UTF-8 characters. A three-byte character starting at byte 3 with a limit of 5 would end
        // at 6, so the cut falls back to 3. Continuation bytes with no lead byte are cut at the
        // limit.
        EXPECT_EQ(CAM_NameFit(r.text, r.maxBytes), r.fit);
    }
}

}  // namespace
