// Serial devices: which ones the machine has (QSerialPortInfo), which device each port
// number stands for (KESTA_COM<n>, then the operator's saved assignment, then
// /dev/ttyS<n-1>), and why a device could not be opened.
//
// Assignments live in the user's settings, "KestaService/KestaService.conf" under
// $XDG_CONFIG_HOME (default ~/.config). A USB adapter's serial number is kept beside its
// path, so that its port number follows it to another path after a replug.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ComDevice {
    std::string path;          // "/dev/ttyUSB0"
    std::string description;   // "FT232R USB UART"; may be empty
    std::string manufacturer;  // "FTDI"; may be empty
    std::string serialNumber;  // USB serial number; empty when the device has none
};

// The function that lists the serial devices present. Called on a worker thread, so it
// must not touch panels.
using ComDeviceLister = std::vector<ComDevice> (*)();

// Replaces the lister (null: QSerialPortInfo, the start state). Tests list made-up devices.
void ComSetDeviceLister(ComDeviceLister lister);

// Lists the devices present now, blocking until the lister returns; remembers the answer
// for ComDeviceName. Use ComScanDevices from the panels.
std::vector<ComDevice> ComPresentDevices();

// Lists the devices present on a worker thread and calls done on the user-interface thread
// with them, once the list is remembered. Returns false (and does nothing) while an
// earlier scan is still running.
bool ComScanDevices(std::function<void(std::vector<ComDevice>)> done);

// The answer of the latest listing (empty before the first).
const std::vector<ComDevice>& ComKnownDevices();

// "/dev/ttyUSB0 — FT232R USB UART (FTDI)": path, description, maker, as far as known.
std::string ComDeviceLabel(const ComDevice& device);

// ---- assignments ------------------------------------------------------------------------

// The device that KESTA_COM<port> names, or "".
std::string ComEnvironmentDevice(int port);
// The device saved for port (following its serial number to the path it has now among the
// known devices), or "" when none is saved or port is outside 1..255.
std::string ComAssignedDevice(int port);
// The serial number saved with port's assignment, or "".
std::string ComAssignedSerialNumber(int port);
// Saves device as port's assignment (path and serial number) and forgets it for every other
// port number, so that one device has one number. port must be in 1..255.
void ComAssignDevice(int port, const ComDevice& device);
// The lowest port number that neither KESTA_COM<n> nor a saved assignment gives to a device
// other than path; 0 when all 255 are taken.
int ComFreePortFor(std::string_view path);
// The port number last given a device, or 0.
int ComLastAssignedPort();
// True when port stands for a device this machine has now: one a KESTA_COM<n> variable
// names that exists, or one among the devices present (listed afresh, blocking). A number
// that only falls back on /dev/ttyS<n-1>, or whose saved adapter is unplugged, has none.
bool ComHasAdapter(int port);
// Every device named by a KESTA_COM<n> variable or a saved assignment, by port number.
std::vector<ComDevice> ComNamedDevices();
// Forgets every saved assignment (the start state of a new user).
void ComForgetAssignments();

// ---- why an open failed -------------------------------------------------------------------

enum class ComFailure {
    None,
    NotAssigned,  // the port number stands for no device
    Missing,      // no such device
    Permission,   // the user may not open it
    InUse,        // another program holds it
    NotSerial,    // it is not a serial port
    Other,        // anything else; trying again may help
};

// Looks at path (after an open failed) and tells why it cannot be opened.
ComFailure ComExplainFailure(std::string_view path);
// Name of the group that owns path ("dialout"), or "" when it cannot be told.
std::string ComDeviceGroup(std::string_view path);
