// Port connection: connect, disconnect and port choice, the device list beside the port
// number, why a port failed, and the return of a lost device; the panel's connection state.
#pragma once

#include <string_view>

// bComConnected, 1 from connection completion until the port is closed, is a view of the
// session's state.
#include "protocol/session.h"

// Sets the main panel to the connected (1) or disconnected (0) state: the COM LED, the
// connect button's label, the online commands, the port selector and device list, and the
// version and product fields (greyed while disconnected, since they describe a controller
// that may be gone). Connected also names the product and brings the Diagnostics panel back.
void fCOM_ShowConnected(int connected);
// Closes the port; once it is closed, logs "Close COM" if a connection had been completed,
// abandons a pending write, shows the disconnected state and marks the Diagnostics
// readings as no longer live.
void fCOM_Disconnect();
// When the driver has reported the open port gone: logs "COM port lost", disconnects, and
// (when a connection had been completed) watches for the same device for 5 minutes.
void fCOM_PortLost();

// Part of start-up, after the settings are shown: greys the version and product fields, puts
// the port number last given a device (else the first one a KESTA_COM<n> variable names) into
// an empty port field, and fills the device list.
void fCOM_Init();
// Called on every timer tick: refreshes the device list while disconnected, blinks the LED
// while a connect waits for the controller, and reopens a lost device once it is back.
void fCOM_Tick();
// Stops watching for a lost device and abandons a reconnection in progress.
void fCOM_ForgetLostPort();

// 1 while a lost device has been reopened and its controller has not yet been checked.
int fCOM_Reconnecting();
// The software-version answer during a reconnection: the same controller is taken back
// (the configuration is asked for next); another one is reported and the port closed.
void fCOM_ReconnectVersion(std::string_view version);
// The configuration answer during a reconnection: same is whether it equals the one the
// tool last read or wrote. Completes the reconnection without touching the panel.
void fCOM_ReconnectConfiguration(bool same);

// Connect (11 tries on the port chosen in MAIN_COM_PORT, fewer when the reason cannot
// change) while closed; disconnect, or cancel a connect, while open.
int onOpenCom(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Takes the port number from MAIN_COM_PORT.
int onChangePort(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// MAIN_PORT_DEVICE: opening the list refreshes it; picking a device assigns it to the port
// number in MAIN_COM_PORT (or to the lowest free number when the field holds none).
int onPortDevice(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
