#include "panels/funProduct.h"

#include <iterator>
#include <string_view>

#include "app/globals.h"
#include "model/records.h"
#include "protocol/mMessage.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

struct NameRule {
    bool (*applies)();
    std::string_view name;
    std::string_view features;
};

bool code(char letter) { return MSGData.productCode == static_cast<std::uint8_t>(letter); }

// Cruise without the limiter and without the variant bit: the products that report no
// letter of their own are told apart by their configuration.
bool cruiseOnly() { return objSPDLMT.cruiseFeature && !objSPDLMT.limitFeature && !objSPDLMT.feature7; }

// The first rule that applies names the product. The configuration rules come before the
// letters B, T and W, so those products are named by their feature bits when these match.
constexpr NameRule kNameRules[] = {
    {[] { return code('A') || code('a'); }, "Varno", "Cruise + Limit"},
    {[] { return code('F') && MSGData.swVersion == 18 && MSGData.productVariant == 'a'; }, "VarnoDR",
     "Cruise + Limit + CAN"},
    {[] { return code('F'); }, "VarnoC", "Cruise + Limit + CAN"},
    {[] { return code('D'); }, "VarnoD", "Cruise + Limit + CAN + Display"},
    {[] { return code('S'); }, "Ludra", "Limit"},
    {[] { return code('H'); }, "LudraC", "Limit + CAN"},
    {[] { return cruiseOnly() && objCAN.canPresent == 0; }, "Kesta", "Cruise"},
    {[] { return cruiseOnly() && objCAN.canPresent != 0; }, "KestaC", "Cruise + CAN"},
    {[] { return code('B'); }, "VarnoB", "Cruise + Limit + CAN"},
    {[] { return code('T'); }, "TEST ONLY", "Cruise + Limit + CAN"},
    {[] { return code('W'); }, "Pomex", "Cruise + Limit + CAN"},
    {[] { return true; }, "N/A", "N/A"},
};

const NameRule& ruleOfNow()
{
    for (const NameRule& rule : kNameRules)
        if (rule.applies()) return rule;
    return kNameRules[std::size(kNameRules) - 1];
}

}  // namespace

void fPRD_UpdateProductName()
{
    const NameRule& rule = ruleOfNow();
    SetCtrlVal(apData_pmain, MAIN_PRODUCT_NAME, rule.name);
    SetCtrlVal(apData_pmain, MAIN_PRODUCT_FEATURES, rule.features);
}

std::string_view fPRD_ProductName() { return ruleOfNow().name; }

int onProductNameChange(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) fPRD_UpdateProductName();
    return 0;
}
