#include "panels/funCOM.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "link/uRS232Link.h"
#include "model/messageLog.h"
#include "panels/funBanner.h"
#include "panels/funDiag.h"
#include "panels/funGuard.h"
#include "panels/funProduct.h"
#include "panels/funProgram.h"
#include "panels/funUtility.h"
#include "panels/panelHandles.h"
#include "protocol/mMessage.h"
#include "protocol/session.h"
#include "serial/comports.h"
#include "serial/rs232.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOpenAttempts = 11;
// The device list is refreshed a little more often than every 2 s, so that a scan that
// waits for a timer tick still lands inside 2 s.
constexpr std::chrono::milliseconds kScanEvery{1500};
constexpr std::chrono::milliseconds kBlinkEvery{400};
constexpr std::chrono::minutes kReplugWatch{5};
constexpr std::chrono::seconds kReplugTryEvery{1};

struct ConnectionLook {
    int led;
    const char* buttonLabel;
};
constexpr std::array<ConnectionLook, 2> kLooks = {{{0, "Connect"}, {1, "Disconnect"}}};
constexpr const char* kConnectingLabel = "Cancel";

// The commands that need a connected controller, in the order they are switched.
constexpr std::array kOnlineFirst = {MAIN_ONLINE_3, MAIN_ONLINE_4, MAIN_ONLINE_2};
// The port choice, fixed while a port is open.
constexpr std::array kPortChoice = {MAIN_COM_PORT, MAIN_PORT_DEVICE};
// Fields that describe the connected controller.
constexpr std::array kControllerFields = {MAIN_SW_VERSION, MAIN_PRODUCT_NAME, MAIN_PRODUCT_FEATURES};

// Why a port failed, what to do about it, and whether trying again at once can help.
struct FailureRow {
    ComFailure why;
    bool retry;
    const char* text;  // after "COMn (DEVICE): "
};
constexpr std::array kFailures = {
    FailureRow{ComFailure::NotAssigned, false,
               "no device assigned; pick the adapter in the device list beside the port number"},
    FailureRow{ComFailure::Missing, false, "no such device; plug the adapter in, or pick another device in the list"},
    FailureRow{ComFailure::Permission, false,
               "permission denied; add the user to the group that owns the device (GROUP), then log in again"},
    FailureRow{ComFailure::InUse, true, "in use by another program; close that program, then connect again"},
    FailureRow{ComFailure::NotSerial, false, "not a serial port; pick the adapter in the device list"},
    FailureRow{ComFailure::Other, true,
               "the device could not be set up; plug the adapter in again, then connect again"},
};
constexpr std::string_view kGroupMark = "GROUP";
constexpr const char* kDefaultSerialGroup = "dialout";

const FailureRow& failure(ComFailure why)
{
    for (const FailureRow& row : kFailures)
        if (row.why == why) return row;
    return kFailures.back();
}

// ---- the device list ----------------------------------------------------------------------

constexpr int kNoDeviceItem = -1;

// The devices MAIN_PORT_DEVICE shows, in its order; an item's value is its index here.
std::vector<ComDevice> ringDevices;
std::vector<std::string> ringLabels;
int ringPort = -1;  // the port number whose device the list last selected
Clock::time_point nextScan;
int scansStarted;  // numbers the scans, so that a list made before some moment can be told
int lastScanDone;

int fieldPort()
{
    int port = 0;
    GetCtrlVal(apData_pmain, MAIN_COM_PORT, port);
    return port;
}

bool validPort(int port) { return port >= 1 && port <= kHighestComPort; }

std::string portName(int port) { return "COM" + std::to_string(port); }

// "COM3 (/dev/ttyUSB0)", or "COM0 (no device)".
std::string portAndDevice(int port, const std::string& device)
{
    return portName(port) + " (" + (device.empty() ? std::string("no device") : device) + ")";
}

void addDevice(std::vector<ComDevice>& list, const ComDevice& device)
{
    for (const ComDevice& d : list)
        if (d.path == device.path) return;
    list.push_back(device);
}

// Fills the list with the devices present, those that a variable or an assignment names,
// and the one the port number stands for; selects that one.
void showDevices(const std::vector<ComDevice>& present)
{
    const int port = fieldPort();
    const std::string current = ComDeviceName(port);
    std::vector<ComDevice> devices;
    for (const ComDevice& d : present) addDevice(devices, d);
    for (const ComDevice& d : ComNamedDevices()) addDevice(devices, d);
    if (!current.empty()) addDevice(devices, {current, "", "", ""});

    std::vector<std::string> labels;
    for (const ComDevice& d : devices) labels.push_back(ComDeviceLabel(d));
    if (current.empty()) labels.insert(labels.begin(), "No device: pick one");

    // Rebuilding an unchanged list would move the operator's highlight in an open list.
    if (labels != ringLabels) {
        DeleteListItem(apData_pmain, MAIN_PORT_DEVICE, 0, -1);
        const int offset = current.empty() ? 1 : 0;
        if (offset) InsertListItem(apData_pmain, MAIN_PORT_DEVICE, -1, labels.front(), kNoDeviceItem);
        for (std::size_t i = 0; i < devices.size(); ++i)
            InsertListItem(apData_pmain, MAIN_PORT_DEVICE, -1, labels[i + offset], static_cast<int>(i));
        ringDevices = devices;
        ringLabels = labels;
    }
    int index = 0;
    for (std::size_t i = 0; i < ringDevices.size(); ++i)
        if (ringDevices[i].path == current) index = static_cast<int>(i) + (current.empty() ? 1 : 0);
    SetCtrlIndex(apData_pmain, MAIN_PORT_DEVICE, index);
    ringPort = port;
}

// The number an empty port field starts with: the one last given a device, else the first
// that a KESTA_COM<n> variable names (a scripted or simulated set-up); 0 when neither exists.
int startPort()
{
    if (const int last = ComLastAssignedPort(); last > 0) return last;
    for (int port = 1; port <= kHighestComPort; ++port)
        if (!ComEnvironmentDevice(port).empty()) return port;
    return 0;
}

void scanDevices()
{
    nextScan = Clock::now() + kScanEvery;
    const int scan = scansStarted + 1;
    const bool started = ComScanDevices([scan](const std::vector<ComDevice>& present) {
        lastScanDone = scan;
        // A port opened while the scan ran keeps its choice as shown.
        if (RS232Data.isOpen == 0) showDevices(present);
    });
    if (started) scansStarted = scan;
}

// ---- connecting -----------------------------------------------------------------------------

Clock::time_point nextBlink;
int blinkLed;
// The software version of the controller last connected, to know it again after a replug.
std::string connectedVersion;

// The port is open and the tool waits for the controller: the LED blinks, and the button
// cancels.
void showConnecting()
{
    SetCtrlAttribute(apData_pmain, MAIN_CONNECT_BUTTON, ATTR_LABEL_TEXT, kConnectingLabel);
    for (const ControlId control : kPortChoice) SetCtrlAttribute(apData_pmain, control, ATTR_DIMMED, 1);
    blinkLed = 1;
    SetCtrlVal(apData_pmain, MAIN_COM_LED, blinkLed);
    nextBlink = Clock::now() + kBlinkEvery;
    fBAN_ShowConnection();
}

void blink()
{
    if (Clock::now() < nextBlink) return;
    nextBlink = Clock::now() + kBlinkEvery;
    blinkLed = 1 - blinkLed;
    SetCtrlVal(apData_pmain, MAIN_COM_LED, blinkLed);
}

std::string failureLine(int port, const std::string& device, ComFailure why)
{
    std::string text = failure(why).text;
    if (const auto mark = text.find(kGroupMark); mark != std::string::npos) {
        std::string group = ComDeviceGroup(device);
        if (group.empty() || group == "root") group = kDefaultSerialGroup;
        text.replace(mark, kGroupMark.size(), group);
    }
    return portAndDevice(port, device) + ": " + text;
}

void connectPort()
{
    fCOM_ForgetLostPort();
    const int port = fieldPort();
    RS232Data.port = port;
    // Brings a moved adapter's new path in before the number is turned into a device. Listing
    // takes 5 to 10 ms; a device named by the environment wins over any assignment anyway.
    if (ComEnvironmentDevice(port).empty()) ComPresentDevices();
    const std::string device = ComDeviceName(port);
    ComFailure why = ComFailure::Other;
    SES_On(SessionEvent::Open);
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        RS232_Open();
        if (RS232Data.isOpen == 1) {
            showConnecting();
            MSG_Send_get_SW_version();
            SES_On(SessionEvent::VersionAsked);
            return;
        }
        why = ComExplainFailure(device);
        if (!failure(why).retry) break;
    }
    SES_On(SessionEvent::OpenFailed);
    fBAN_ShowConnection();
    // Written straight into the log, without the time stamp of a status line.
    LOG_AddUnstamped("fail to open COM port");
    fUTI_ShowMessage(failureLine(port, device, why));
}

// ---- a lost device and its return ------------------------------------------------------------

// The device of a lost connection, watched for while the session is Lost.
struct LostPort {
    int port = 0;
    std::string path;
    std::string serialNumber;
    std::string version;
    Clock::time_point giveUp;
    Clock::time_point nextTry;
    int scansBefore = 0;  // scans started before the loss
};
LostPort lost;

// Where the lost device is now ("" while that is not known): a USB adapter with a serial
// number may be back under another path, and its old path may meanwhile belong to another
// device, so only a list made after the loss that shows the serial number will do.
std::string lostDevicePath()
{
    if (lost.serialNumber.empty()) return lost.path;
    if (lastScanDone <= lost.scansBefore) return {};
    for (const ComDevice& d : ComKnownDevices())
        if (d.serialNumber == lost.serialNumber) return d.path;
    return {};
}

void watchLostPort()
{
    if (SES_State() != SessionState::Lost || RS232Data.isOpen) return;
    const auto now = Clock::now();
    if (now >= lost.giveUp) {
        SES_On(SessionEvent::Close);
        fBAN_ShowConnection();
        fUTI_ShowMessage(portAndDevice(lost.port, lost.path) +
                         " did not come back within 5 minutes; connect again once it is back");
        return;
    }
    if (now < lost.nextTry) return;
    lost.nextTry = now + kReplugTryEvery;
    const std::string path = lostDevicePath();
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return;
    RS232Data.port = lost.port;
    RS232_Open();
    // Not ready yet (the system may still be setting the device up): try again later.
    if (RS232Data.isOpen == 0) return;
    SES_On(SessionEvent::VersionAsked);
    showConnecting();
    MSG_Send_get_SW_version();
}

std::string serialNumberOf(const std::string& path, int port)
{
    for (const ComDevice& d : ComKnownDevices())
        if (d.path == path && !d.serialNumber.empty()) return d.serialNumber;
    return ComAssignedSerialNumber(port);
}

}  // namespace

void fCOM_ShowConnected(int connected)
{
    const int on = connected ? 1 : 0;
    const ConnectionLook& look = kLooks[static_cast<std::size_t>(on)];
    SetCtrlVal(apData_pmain, MAIN_COM_LED, look.led);
    SetCtrlAttribute(apData_pmain, MAIN_CONNECT_BUTTON, ATTR_LABEL_TEXT, look.buttonLabel);
    for (const ControlId control : kOnlineFirst) SetCtrlAttribute(apData_pmain, control, ATTR_DIMMED, 1 - on);
    for (const ControlId control : kPortChoice) SetCtrlAttribute(apData_pmain, control, ATTR_DIMMED, on);
    SetCtrlAttribute(apData_pmain, MAIN_ONLINE_1, ATTR_DIMMED, 1 - on);
    for (const ControlId control : kControllerFields) SetCtrlAttribute(apData_pmain, control, ATTR_DIMMED, 1 - on);
    // What the connected product lacks is dimmed only while it is connected.
    fUTI_UpdateFeatureDimmed();
    if (on) {
        GetCtrlVal(apData_pmain, MAIN_SW_VERSION, connectedVersion);
        fPRD_UpdateProductName();
        fDAG_LinkBack();
    }
    fBAN_ShowConnection();
}

void fCOM_Disconnect()
{
    RS232_Close();
    if (RS232Data.isOpen == 1) return;
    if (SES_Connected()) fUTI_ShowMessage("Close COM");
    // The acknowledgement of a pending write can no longer arrive, nor can test data. A lost
    // device stays watched for.
    if (SES_State() != SessionState::Lost) SES_On(SessionEvent::Close);
    fDAG_StopRecording();
    fCOM_ShowConnected(0);
    fDAG_LinkLost();
    ringPort = -1;
}

void fCOM_PortLost()
{
    if (RS232Data.portLost == 0 || RS232Data.isOpen == 0) return;
    fUTI_ShowMessage("COM port lost");
    // Only a controller the tool had connected to is worth waiting for; the version of the
    // one being taken back after an earlier loss is the one still awaited.
    const bool known = SES_Connected() || SES_Reconnecting();
    const int port = RS232Data.ioPort;
    const std::string path = ComDeviceName(port);
    fCOM_Disconnect();
    if (!known) return;
    SES_On(SessionEvent::Watch);
    lost.port = port;
    lost.path = path;
    lost.serialNumber = serialNumberOf(path, port);
    lost.version = connectedVersion;
    lost.giveUp = Clock::now() + kReplugWatch;
    lost.nextTry = Clock::now();
    lost.scansBefore = scansStarted;
    fUTI_ShowMessage("Waiting up to 5 minutes for " + portAndDevice(port, path) + " to come back");
    fBAN_ShowConnection();
}

void fCOM_Init()
{
    // No controller is connected yet: nothing in these fields is live.
    for (const ControlId control : kControllerFields) SetCtrlAttribute(apData_pmain, control, ATTR_DIMMED, 1);
    if (!validPort(fieldPort()))
        if (const int port = startPort(); port > 0) SetCtrlVal(apData_pmain, MAIN_COM_PORT, port);
    showDevices(ComKnownDevices());
    scanDevices();
    fBAN_ShowConnection();
}

void fCOM_Tick()
{
    if (RS232Data.isOpen == 0) {
        if (Clock::now() >= nextScan) scanDevices();
        // A number typed or loaded from a file shows its device at once.
        if (fieldPort() != ringPort) showDevices(ComKnownDevices());
        watchLostPort();
        return;
    }
    if (!SES_Connected()) blink();
}

void fCOM_ForgetLostPort()
{
    if (SES_State() == SessionState::Lost) SES_On(SessionEvent::Close);
}

int fCOM_Reconnecting() { return SES_Reconnecting() ? 1 : 0; }

void fCOM_ReconnectVersion(std::string_view version)
{
    const std::string where = portAndDevice(lost.port, ComDeviceName(lost.port));
    if (version != lost.version) {
        fUTI_ShowMessage(where + ": another controller answered (" + std::string(version) + ", was " + lost.version +
                         "); it was not taken over. Connect to work with it");
        fCOM_ForgetLostPort();
        fCOM_Disconnect();
        return;
    }
    fUTI_ShowMessage("Reconnected to " + where);
    SES_SetReconnectVersionChecked();
    MSG_Send_Get_Configuration();
}

void fCOM_ReconnectConfiguration(bool same)
{
    if (!same)
        fUTI_ShowMessage("The configuration in the controller differs from the one last read; "
                         "the panel keeps its values. Read to load the controller's");
    SES_On(SessionEvent::Completed);
    fCOM_ShowConnected(1);
}

int onOpenCom(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (RS232Data.isOpen == 0) {
        // Connecting reads the controller into the panel.
        if (fGRD_ConfirmControllerReplace("Connecting reads the controller and replaces them. Connect anyway?"))
            connectPort();
        return 0;
    }
    fCOM_ForgetLostPort();
    fCOM_Disconnect();
    return 0;
}

int onChangePort(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int port = 0;
    GetCtrlVal(apData_pmain, MAIN_COM_PORT, port);
    RS232Data.port = port;
    return 0;
}

int onPortDevice(int, int, int event, void*, int, int)
{
    if (event == EVENT_RING_OPENED && RS232Data.isOpen == 0) scanDevices();
    if (event != EVENT_COMMIT || RS232Data.isOpen == 1) return 0;
    int item = kNoDeviceItem;
    GetCtrlVal(apData_pmain, MAIN_PORT_DEVICE, item);
    if (item < 0 || item >= static_cast<int>(ringDevices.size())) return 0;
    const ComDevice device = ringDevices[static_cast<std::size_t>(item)];

    int port = fieldPort();
    if (!validPort(port)) port = ComFreePortFor(device.path);
    if (port == 0) {
        fUTI_ShowMessage("Every port number from COM1 to COM255 has a device; type the number to give " + device.path +
                         " into the port field");
        return 0;
    }
    fCOM_ForgetLostPort();
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, port);
    RS232Data.port = port;
    ComAssignDevice(port, device);
    fUTI_ShowMessage(portName(port) + " is now " + ComDeviceLabel(device));
    // The variable wins over the choice; say so rather than let Connect surprise.
    if (const std::string named = ComEnvironmentDevice(port); !named.empty() && named != device.path)
        fUTI_ShowMessage(portName(port) + " stays " + named + " while KESTA_COM" + std::to_string(port) + " is set");
    showDevices(ComKnownDevices());
    return 0;
}
