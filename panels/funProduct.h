// The product's model name and feature description.
#pragma once

void fPRD_UpdateProductName();

int onProductNameChange(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
