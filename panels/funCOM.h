// Port connection: connect, disconnect and port choice, and the panel's connection state.
#pragma once

// 1 from connection completion until the port is closed.
extern int bComConnected;

// Sets the main panel to the connected (1) or disconnected (0) state: the COM LED, the
// connect button's label, the online commands and the port selector.
void fCOM_ShowConnected(int connected);
// Closes the port; once it is closed, logs "Close COM" if a connection had been completed,
// abandons a pending write and shows the disconnected state.
void fCOM_Disconnect();
// When the driver has reported the open port gone: logs "COM port lost" and disconnects.
void fCOM_PortLost();

// Connect (11 tries on the port chosen in MAIN_COM_PORT) while closed; disconnect while open.
int onOpenCom(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Takes the port number from MAIN_COM_PORT.
int onChangePort(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
