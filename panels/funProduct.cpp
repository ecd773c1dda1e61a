#include "panels/funProduct.h"

void fPRD_UpdateProductName() {}
int onProductNameChange(int, int, int event, void*, int, int) { return 0; }
