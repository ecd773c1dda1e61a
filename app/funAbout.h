// The About panel and the start-up greeting.
#pragma once

// Shows the "Welcome" popup.
void fUTI_Helper();

int onAbout(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onCloseAbout(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onAboutChange(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
