// The product's model name and feature description.
#pragma once

#include <string_view>

void fPRD_UpdateProductName();
// The model name that fPRD_UpdateProductName shows for the records and version of now.
std::string_view fPRD_ProductName();

int onProductNameChange(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
