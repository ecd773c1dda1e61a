// Product identity: the model name and feature text from the version response and the
// configuration's feature bits.
#include <gtest/gtest.h>

#include "panels/funProduct.h"
#include "tests/panels/panel_state.h"

namespace {

using ProductNameTest = PanelTest;

// Feature bits of objSPDLMT.features that the naming rules read: bit 4 is the limit feature, bit 6
// cruise, bit 7 the variant bit. With no product letter, cruise alone names Kesta, and cruise with
// either other bit names nothing, so both texts read N/A.
constexpr std::uint8_t kLimit = 1 << 4;
constexpr std::uint8_t kCruise = 1 << 6;
constexpr std::uint8_t kVariant = 1 << 7;

TEST_F(ProductNameTest, FirstMatchingRuleNamesTheProduct)
{
    // One naming case: the three version-response bytes, the feature byte, CAN presence, and the
    // model and feature texts that are expected for them.
    struct Case {
        const char* name;
        char code;
        std::uint8_t swVersion, variant, features, canPresent;
        const char* model;
        const char* description;
    };
    // The rules are tried in order and the first match wins. Lower-case 'a' names the same product
    // as 'A' even with features set. 'F' is VarnoDR only for version 18 together with variant 'a';
    // a change to either gives VarnoC. 'B' with only the cruise bit falls to the feature rule
    // (Kesta), so it needs the limit bit as well to read VarnoB. An unknown letter gives N/A.
    const Case cases[] = {
        {"A", 'A', 0, 0, 0, 0, "Varno", "Cruise + Limit"},
        {"lower-case a", 'a', 0, 0, kCruise, 1, "Varno", "Cruise + Limit"},
        {"F version 18 variant a", 'F', 18, 'a', 0, 0, "VarnoDR", "Cruise + Limit + CAN"},
        {"F version 17 variant a", 'F', 17, 'a', 0, 0, "VarnoC", "Cruise + Limit + CAN"},
        {"F version 18 variant b", 'F', 18, 'b', 0, 0, "VarnoC", "Cruise + Limit + CAN"},
        {"D", 'D', 0, 0, 0, 0, "VarnoD", "Cruise + Limit + CAN + Display"},
        {"S", 'S', 0, 0, 0, 0, "Ludra", "Limit"},
        {"H", 'H', 0, 0, 0, 0, "LudraC", "Limit + CAN"},
        {"no letter, cruise only", 0, 0, 0, kCruise, 0, "Kesta", "Cruise"},
        {"no letter, cruise only with CAN", 0, 0, 0, kCruise | 0x0F, 1, "KestaC", "Cruise + CAN"},
        {"no letter, cruise and limit", 0, 0, 0, kCruise | kLimit, 0, "N/A", "N/A"},
        {"no letter, cruise and variant bit", 0, 0, 0, kCruise | kVariant, 0, "N/A", "N/A"},
        {"B named by its feature bits", 'B', 0, 0, kCruise, 0, "Kesta", "Cruise"},
        {"B", 'B', 0, 0, kCruise | kLimit, 0, "VarnoB", "Cruise + Limit + CAN"},
        {"T", 'T', 0, 0, 0, 0, "TEST ONLY", "Cruise + Limit + CAN"},
        {"W", 'W', 0, 0, 0, 1, "Pomex", "Cruise + Limit + CAN"},
        {"unknown letter", 'Z', 0, 0, 0, 0, "N/A", "N/A"},
    };
    for (const Case& c : cases) {
        // Bytes 0, 1 and 2 of the version response are the product letter, the software version
        // and the variant letter. A zero letter leaves the name to the feature bits and CAN
        // presence, and the 0x0F low bits of the KestaC case play no part.
        MSGData = {static_cast<std::uint8_t>(c.code), c.swVersion, c.variant};
        objSPDLMT.features = c.features;
        objCAN.canPresent = c.canPresent;
        fPRD_UpdateProductName();
        EXPECT_EQ(CtrlText(apData_pmain, MAIN_PRODUCT_NAME), c.model) << c.name;
        EXPECT_EQ(CtrlText(apData_pmain, MAIN_PRODUCT_FEATURES), c.description) << c.name;
    }
}

}  // namespace
