// The CAN message table: bit renumbering, showing sets, deleting database entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "panels/funCAN.h"
#include "panels/funUtility.h"
#include "tests/panels/panel_state.h"

namespace {

struct RenumberCase {
    const char* name;
    int mb, lb;        // MSB numbering
    int newMb, newLb;  // LSB numbering
};

TEST(MsbToLsb, ConvertsBothBitNumbers)
{
    // In one byte, bit b of byte 0 becomes bit 56 + b: 7 becomes 63 and 0 becomes 56. Across
    // bytes, each number becomes 63 minus itself: 13 gives 50, 8 gives 55 and 0 gives 63.
    const RenumberCase cases[] = {
        {"value inside one byte: byte index mirrored", 7, 0, 63, 56},
        {"value over two bytes: whole order reversed", 13, 0, 50, 63},
        {"mb below lb: byte index mirrored", 0, 7, 56, 63},
        {"exactly eight apart: reversed", 8, 0, 55, 63},
    };
    for (const RenumberCase& c : cases) {
        // Byte-sized copies are passed, because fCan_MSB2LSB rewrites both numbers in place.
        std::uint8_t mb = static_cast<std::uint8_t>(c.mb), lb = static_cast<std::uint8_t>(c.lb);
        fCan_MSB2LSB(mb, lb);
        EXPECT_EQ(mb, c.newMb) << c.name;
        EXPECT_EQ(lb, c.newLb) << c.name;
    }
}

class CanTableTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Clearing in both SetUp and TearDown keeps database entries and list items from passing
        // between tests.
        fCan_ClearListItem();
    }
    void TearDown() override { fCan_ClearListItem(); }

    // Appends database entry n (named "set n") and its list item; signal 1 carries n in its
    // bit numbers so that entries can be told apart.
    static void AddEntry(std::uint8_t canMode, std::uint8_t mb, std::uint8_t lb)
    {
        // Pre-increment makes entries 1-based, and each list item's value equals its entry index.
        const int n = ++CAMData.count;
        CanMsgSet& e = CAMData.entry[n];
        e = {};
        std::snprintf(e.name, sizeof e.name, "set %d", n);
        e.canMode = canMode;
        // The sixth field carries n, which tells entries apart after deletions shift them.
        e.signal[0] = {1, 0x12, 0x3, mb, lb, static_cast<std::uint16_t>(n), {}};
        InsertListItem(apData_pmain, MAIN_CAN_LIST, -1, e.name, n);
    }
    static void Select(int item)
    {
        SetCtrlIndex(apData_pmain, MAIN_CAN_LIST, item);
        // After setting the index, the table is refreshed by calling fCan_UpdateCANTable directly.
        fCan_UpdateCANTable();
    }
    static void PressDelete()
    {
        int panel = 0, control = 0;
        // The delete button is looked up by name; the test stops if it cannot be found.
        ASSERT_GE(FindCtrlByName("MAIN_BTN_DELETE_CAN", &panel, &control), 0);
        CommitCtrl(panel, control);
    }
    static std::string Text(int control) { return CtrlText(apData_pmain, control); }
    static std::vector<std::string> ListLabels()
    {
        int count = 0;
        GetNumListItems(apData_pmain, MAIN_CAN_LIST, &count);
        std::vector<std::string> labels(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) GetLabelFromIndex(apData_pmain, MAIN_CAN_LIST, i, labels[i]);
        return labels;
    }
};

TEST_F(CanTableTest, OwnSetHexWithoutOrWithLeadingZeros)
{
    objCAN = {};
    objCAN.canSignal[0].idHigh = 0x0012;
    objCAN.canSignal[0].idLow = 0xBEEF;
    objCAN.canSignal[3].res = 500;
    // Bits 0 and 3 switch on signals 1 and 4 only.
    objCAN.canSignalOn = 0b1001;
    objCAN.canChoice = 2;
    fUTI_SetObj2CANTable();
    EXPECT_EQ(Text(MAIN_CAN1_ID), "12");
    EXPECT_EQ(Text(MAIN_CAN1_ID2), "beef");
    EXPECT_EQ(Text(MAIN_CAN4_RES), "500");
    EXPECT_EQ(Value(apData_pmain, MAIN_CAN1_ENABLE), 1);
    EXPECT_EQ(Value(apData_pmain, MAIN_CAN2_ENABLE), 0);
    EXPECT_EQ(Value(apData_pmain, MAIN_CAN4_ENABLE), 1);
    EXPECT_EQ(Value(apData_pmain, MAIN_CAN_CHOICE), 2);

    // Item 0 is the own set, labelled "unknown". Once it is selected, the same id shows with four
    // hex digits.
    Select(0);
    EXPECT_EQ(Text(MAIN_CAN1_ID), "0012");
    EXPECT_EQ(Text(MAIN_CAN_MSG_NAME), "unknown");
    EXPECT_EQ(Text(MAIN_CAN_MSG_INDEX), "0");
}

TEST_F(CanTableTest, EntryInMsbNumberingIsConvertedOnce)
{
    // Mode 0 is MSB numbering. The first showing converts the entry and sets its mode to 1, so
    // later showings do not convert it again.
    AddEntry(0, 7, 0);
    AddEntry(1, 7, 0);
    for (int shown = 0; shown < 2; ++shown) {
        Select(1);
        EXPECT_EQ(Text(MAIN_CAN_FLAG0), "1");
        EXPECT_EQ(Text(MAIN_CAN1_MB), "63");
        EXPECT_EQ(Text(MAIN_CAN1_LB), "56");
        EXPECT_EQ(CAMData.entry[1].canMode, 1);
    }
    Select(2);  // already in LSB numbering: shown as it is
    EXPECT_EQ(Text(MAIN_CAN1_MB), "7");
    EXPECT_EQ(Text(MAIN_CAN1_LB), "0");
    EXPECT_EQ(Text(MAIN_CAN_MSG_NAME), "set 2");
    EXPECT_EQ(Text(MAIN_CAN_MSG_INDEX), "2");
    EXPECT_EQ(Text(MAIN_CAN1_ID), "0003");
    EXPECT_EQ(Text(MAIN_CAN1_ID2), "0012");
    EXPECT_EQ(Value(apData_pmain, MAIN_CAN1_ENABLE), 1);
}

TEST_F(CanTableTest, ItemWithoutDatabaseEntryLeavesTheTable)
{
    AddEntry(1, 5, 4);
    Select(1);
    // The stray item's value 2 has no entry behind it, so selecting it leaves set 1 on the table.
    InsertListItem(apData_pmain, MAIN_CAN_LIST, -1, "stray", 2);  // no entry 2 behind it
    Select(2);
    EXPECT_EQ(Text(MAIN_CAN_MSG_NAME), "set 1");
    EXPECT_EQ(Text(MAIN_CAN1_MB), "5");
}

TEST_F(CanTableTest, DeletingAnEntryMovesTheLaterOnesDown)
{
    for (std::uint8_t n = 1; n <= 4; ++n) AddEntry(1, n, 0);
    // List index 2 is entry 2, because index 0 is the own set.
    Select(2);
    fUTI_ShowMessage("earlier line");
    PressDelete();
    EXPECT_EQ(ListLabels(), (std::vector<std::string>{"unknown", "set 1", "set 3", "set 4"}));
    EXPECT_EQ(CAMData.count, 3);
    EXPECT_STREQ(CAMData.entry[2].name, "set 3");
    EXPECT_EQ(CAMData.entry[2].signal[0].mb, 3);
    EXPECT_STREQ(CAMData.entry[3].name, "set 4");
    // The earlier line is gone and only the delete line remains.
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Delete CAN List"}));
}

TEST_F(CanTableTest, DeleteWithoutADatabaseEntryOnlyClearsTheLog)
{
    for (std::uint8_t n = 1; n <= 2; ++n) AddEntry(1, n, 0);
    // Each index is either 0, out of the range 1 to 2, or not a number, so nothing is deleted.
    for (const char* index : {"0", "abc", "3", "-1", ""}) {
        SetCtrlVal(apData_pmain, MAIN_CAN_MSG_INDEX, index);
        fUTI_ShowMessage("earlier line");
        PressDelete();
        EXPECT_EQ(ListLabels().size(), 3u) << index;
        EXPECT_EQ(CAMData.count, 2) << index;
        EXPECT_TRUE(RawLogLines().empty()) << index;
    }
}

TEST_F(CanTableTest, ClearingKeepsOnlyTheOwnSet)
{
    for (std::uint8_t n = 1; n <= 3; ++n) AddEntry(1, n, 0);
    fCan_ClearListItem();
    EXPECT_EQ(ListLabels(), (std::vector<std::string>{"unknown"}));
    EXPECT_EQ(CAMData.count, 0);
}

}  // namespace
