/*
 * Derives the product from the current configuration and MSGData through CFG_Product, and writes
 * its name and features to two main-panel controls.
 */
#include "panels/funProduct.h"

#include <string_view>

#include "panels/panelHandles.h"
#include "model/config.h"
#include "protocol/mMessage.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

void fPRD_UpdateProductName()
{
    const ProductInfo product = CFG_Product(CFG_Current(), MSGData);
    SetCtrlVal(apData_pmain, MAIN_PRODUCT_NAME, product.name);
    SetCtrlVal(apData_pmain, MAIN_PRODUCT_FEATURES, product.features);
}

// Computes the product again on each call instead of reading the controls.
std::string_view fPRD_ProductName() { return CFG_Product(CFG_Current(), MSGData).name; }

int onProductNameChange(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) fPRD_UpdateProductName();
    return 0;
}
