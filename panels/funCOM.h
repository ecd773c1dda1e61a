// Port connection: connect, disconnect and port choice.
#pragma once

// 1 from connection completion until the port is closed.
extern int bComConnected;

int onOpenCom(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onChangePort(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
