/*
 * Lists the serial devices present and decides which device path each port number
 * 1..kHighestComPort names, from a KESTA_COM<n> variable or an assignment saved in QSettings.
 * Listing goes through a replaceable function pointer, or QSerialPortInfo when none is set.
 * ComPresentDevices lists on the caller's thread; ComScanDevices lists on the global thread pool
 * and hands the result back through the application object's event loop. Either way the result is
 * stored in knownDevices, which currentPath reads to follow a saved serial number to the adapter's
 * present path, so assignment lookups depend on the latest listing. ComExplainFailure probes a
 * path with stat, access and a non-blocking open to classify why an open failed.
 */
#include "serial/comports.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSerialPortInfo>
#include <QSettings>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "serial/rs232.h"

namespace {

constexpr const char* kSettingsOrganisation = "KestaService";
constexpr const char* kSettingsApplication = "KestaService";
constexpr const char* kLastPortKey = "ports/last";

// Atomic because listNow reads it on a pool thread while ComSetDeviceLister may store it from
// another thread.
std::atomic<ComDeviceLister> deviceLister{nullptr};
// The latest listing, replaced whole by ComPresentDevices or by the queued completion of
// ComScanDevices.
std::vector<ComDevice> knownDevices;
// Set when a scan starts and cleared only in its queued completion, so ComScanDevices refuses to
// start a second scan while one is in flight.
bool scanRunning = false;

std::vector<ComDevice> listWithQt()
{
    std::vector<ComDevice> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices.push_back({info.systemLocation().toStdString(), info.description().toStdString(),
                           info.manufacturer().toStdString(), info.serialNumber().toStdString()});
    return devices;
}

std::vector<ComDevice> listNow()
{
    const ComDeviceLister lister = deviceLister.load();
    // A null lister, the start state, falls back on QSerialPortInfo.
    return lister ? lister() : listWithQt();
}

QSettings openSettings() { return QSettings(kSettingsOrganisation, kSettingsApplication); }

QString portGroup(int port) { return QStringLiteral("COM%1").arg(port); }

bool validPort(int port) { return port >= 1 && port <= kHighestComPort; }

struct Saved {
    std::string path;
    std::string serialNumber;
};

// Every saved assignment, by port number, read in one go.
std::map<int, Saved> savedAssignments()
{
    std::map<int, Saved> saved;
    QSettings settings = openSettings();
    for (const QString& group : settings.childGroups()) {
        if (!group.startsWith("COM")) continue;
        bool ok = false;
        const int port = group.mid(3).toInt(&ok);
        if (!ok || !validPort(port)) continue;
        Saved s{settings.value(group + "/device").toString().toStdString(),
                settings.value(group + "/serialNumber").toString().toStdString()};
        if (!s.path.empty()) saved[port] = s;
    }
    return saved;
}

// The path a saved assignment stands for now: an adapter with a serial number may have come
// back on another socket, and so under another path.
std::string currentPath(const Saved& s)
{
    // A matching serial number wins over the saved path and the first match in listing order is
    // taken. When the adapter is absent from knownDevices (unplugged, or nothing listed yet), the
    // saved path is returned unchanged.
    if (!s.serialNumber.empty())
        for (const ComDevice& d : knownDevices)
            if (d.serialNumber == s.serialNumber) return d.path;
    return s.path;
}

// The device port n names by environment or saved assignment ("" when neither does).
std::string namedDevice(int port, const std::map<int, Saved>& saved)
{
    // The variable outranks the saved assignment. Unlike ComDeviceName there is no /dev/ttyS
    // fallback, so an unnamed port gives "".
    if (std::string named = ComEnvironmentDevice(port); !named.empty()) return named;
    const auto it = saved.find(port);
    return it == saved.end() ? std::string() : currentPath(it->second);
}

}  // namespace

void ComSetDeviceLister(ComDeviceLister lister) { deviceLister.store(lister); }

std::vector<ComDevice> ComPresentDevices()
{
    knownDevices = listNow();
    return knownDevices;
}

bool ComScanDevices(std::function<void(std::vector<ComDevice>)> done)
{
    // The result must be posted to the application object's event loop, so there is nothing to
    // post to without a QCoreApplication.
    if (scanRunning || !QCoreApplication::instance()) return false;
    scanRunning = true;
    QThreadPool::globalInstance()->start([done = std::move(done)] {
        std::vector<ComDevice> devices = listNow();
        // Queued onto the application object's thread: scanRunning is cleared and knownDevices
        // replaced before done sees the list.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done, devices = std::move(devices)] {
                scanRunning = false;
                knownDevices = devices;
                if (done) done(devices);
            },
            Qt::QueuedConnection);
    });
    return true;
}

const std::vector<ComDevice>& ComKnownDevices() { return knownDevices; }

std::string ComDeviceLabel(const ComDevice& device)
{
    std::string label = device.path;
    // With path "/dev/ttyUSB0", no description and manufacturer "FTDI" this gives "/dev/ttyUSB0 —
    // FTDI"; with a description as well, the maker goes in parentheses after it.
    if (!device.description.empty()) label += " \u2014 " + device.description;
    if (!device.manufacturer.empty())
        label += device.description.empty() ? " \u2014 " + device.manufacturer : " (" + device.manufacturer + ")";
    return label;
}

// ---- assignments ------------------------------------------------------------------------

std::string ComEnvironmentDevice(int port)
{
    if (!validPort(port)) return {};
    // Port 3 reads KESTA_COM3.
    const std::string variable = "KESTA_COM" + std::to_string(port);
    const char* named = std::getenv(variable.c_str());
    return named ? std::string(named) : std::string();
}

bool ComHasAdapter(int port)
{
    if (!validPort(port)) return false;
    const std::string path = ComDeviceName(port);
    if (path.empty()) return false;
    // A variable names what a script or a test set up (a pseudo-terminal), which no listing
    // of serial devices shows.
    if (!ComEnvironmentDevice(port).empty()) {
        std::error_code ec;
        return std::filesystem::exists(path, ec);
    }
    // Lists afresh, blocking, which also refreshes knownDevices. A /dev/ttyS fallback path passes
    // only if the listing shows it.
    for (const ComDevice& d : ComPresentDevices())
        if (d.path == path) return true;
    return false;
}

std::string ComAssignedDevice(int port)
{
    // The settings are read anew on each call.
    const std::map<int, Saved> saved = savedAssignments();
    const auto it = saved.find(port);
    return it == saved.end() ? std::string() : currentPath(it->second);
}

std::string ComAssignedSerialNumber(int port)
{
    const std::map<int, Saved> saved = savedAssignments();
    const auto it = saved.find(port);
    return it == saved.end() ? std::string() : it->second.serialNumber;
}

void ComAssignDevice(int port, const ComDevice& device)
{
    if (!validPort(port)) return;
    QSettings settings = openSettings();
    // Removes every other port's group holding the same path or the same non-empty serial number.
    // An adapter saved at COM3 and now assigned to COM5 loses COM3.
    for (const QString& group : settings.childGroups()) {
        if (group == portGroup(port)) continue;
        const std::string path = settings.value(group + "/device").toString().toStdString();
        const std::string serial = settings.value(group + "/serialNumber").toString().toStdString();
        if (path == device.path || (!serial.empty() && serial == device.serialNumber)) settings.remove(group);
    }
    settings.beginGroup(portGroup(port));
    settings.setValue("device", QString::fromStdString(device.path));
    // Without a serial number a stale one is removed, so currentPath falls back on the path.
    if (device.serialNumber.empty())
        settings.remove("serialNumber");
    else
        settings.setValue("serialNumber", QString::fromStdString(device.serialNumber));
    settings.endGroup();
    settings.setValue(kLastPortKey, port);
    settings.sync();
}

int ComFreePortFor(std::string_view path)
{
    const std::map<int, Saved> saved = savedAssignments();
    // For example, when COM1 names another device and COM2 is saved with this very path, 2 is
    // returned; 0 only when all ports name other devices.
    for (int port = 1; port <= kHighestComPort; ++port) {
        const std::string named = namedDevice(port, saved);
        if (named.empty() || named == path) return port;
    }
    return 0;
}

int ComLastAssignedPort()
{
    // A missing or out-of-range stored value gives 0.
    const int port = openSettings().value(kLastPortKey, 0).toInt();
    return validPort(port) ? port : 0;
}

std::vector<ComDevice> ComNamedDevices()
{
    const std::map<int, Saved> saved = savedAssignments();
    std::vector<ComDevice> named;
    for (int port = 1; port <= kHighestComPort; ++port) {
        const std::string path = namedDevice(port, saved);
        if (!path.empty()) named.push_back({path, "", "", ""});
    }
    return named;
}

void ComForgetAssignments()
{
    QSettings settings = openSettings();
    // Removes every key, including the last-port entry.
    settings.clear();
    settings.sync();
}

// ---- why an open failed -------------------------------------------------------------------

ComFailure ComExplainFailure(std::string_view path)
{
    if (path.empty()) return ComFailure::NotAssigned;
    const std::string p(path);
    struct stat st {};
    // stat reports EACCES when a directory on the way cannot be searched; any other failure counts
    // as Missing.
    if (::stat(p.c_str(), &st) != 0) return (errno == EACCES) ? ComFailure::Permission : ComFailure::Missing;
    if (!S_ISCHR(st.st_mode)) return ComFailure::NotSerial;
    if (::access(p.c_str(), R_OK | W_OK) != 0) return errno == EACCES ? ComFailure::Permission : ComFailure::Other;
    // Open it the way a serial driver does, without waiting for a carrier and without
    // making it our terminal, to hear the system's own reason.
    const int fd = ::open(p.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        switch (errno) {
        case EBUSY: return ComFailure::InUse;
        case EACCES:
        case EPERM: return ComFailure::Permission;
        case ENOENT:
        case ENODEV:
        case ENXIO: return ComFailure::Missing;
        default: return ComFailure::Other;
        }
    }
    // The node opened, so a terminal here means another program's lock stopped the driver; a
    // character device that is not a terminal is not a serial port.
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    // It opens here, so what stopped the driver is the lock of another program that has it.
    return terminal ? ComFailure::InUse : ComFailure::NotSerial;
}

std::string ComDeviceGroup(std::string_view path)
{
    struct stat st {};
    if (::stat(std::string(path).c_str(), &st) != 0) return {};
    // An owning group with no entry in the group database gives "".
    const group* g = ::getgrgid(st.st_gid);
    return g ? std::string(g->gr_name) : std::string();
}
