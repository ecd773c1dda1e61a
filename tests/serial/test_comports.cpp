// Serial devices: labels, which device a port number means, the saved assignments and
// their serial numbers, the background listing, and why a device cannot be opened.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QSettings>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "serial/comports.h"
#include "serial/rs232.h"
#include "tests/support/com_scan.h"
#include "tests/support/kesta_panels.h"
#include "tests/support/pty_pair.h"
#include "tests/support/run_until.h"

namespace {

// The device list a test controls: once ListPresent is installed as the lister, a refresh sees
// exactly presentDevices instead of the machine's ports.
std::vector<ComDevice> presentDevices;
std::vector<ComDevice> ListPresent() { return presentDevices; }

class ComPortsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the settings at this program's own folder, so the assignments written here never
        // reach the user's.
        setenv("XDG_CONFIG_HOME", TestSettingsDir().c_str(), 1);
        StartTestApplication();
        ComSetDeviceLister(ListPresent);
        presentDevices.clear();
        // Refreshing with the empty list drops any devices an earlier test left as present, which
        // serial-number matching would otherwise still find.
        ComPresentDevices();
        ComForgetAssignments();
    }
    void TearDown() override
    {
        // Waits out any background scan before the lister is removed below, so no scan outlives
        // this test.
        EXPECT_TRUE(SettleDeviceScans());
        // Environment variables persist for the whole process, so every KESTA_COM1 to KESTA_COM9 a
        // test set is removed here.
        for (int n = 1; n <= 9; ++n) unsetenv(("KESTA_COM" + std::to_string(n)).c_str());
        ComForgetAssignments();
        ComSetDeviceLister(nullptr);
    }
};

TEST_F(ComPortsTest, ALabelShowsPathDescriptionAndMaker)
{
    struct Case {
        const char* name;
        ComDevice device;
        const char* label;
    };
    // A label is the path, an em dash, the description, and the maker in parentheses. Empty parts
    // drop out with their separators, and a maker with no description appears without parentheses.
    const Case cases[] = {
        {"everything", {"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A1"}, "/dev/ttyUSB0 \u2014 FT232R USB UART (FTDI)"},
        {"no maker", {"/dev/ttyACM0", "Modem", "", ""}, "/dev/ttyACM0 \u2014 Modem"},
        {"maker only", {"/dev/ttyUSB1", "", "Prolific", ""}, "/dev/ttyUSB1 \u2014 Prolific"},
        {"path only", {"/dev/pts/3", "", "", ""}, "/dev/pts/3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComDeviceLabel(c.device), c.label);
    }
}

TEST_F(ComPortsTest, TheVariableComesFirstThenTheAssignmentThenTheDefault)
{
    struct Case {
        const char* name;
        const char* variable;  // KESTA_COM2, or null
        const char* saved;     // assignment of COM2, or null
        const char* device;
    };
    // KESTA_COM2 wins when it is non-empty, then the saved assignment, then the default
    // /dev/ttyS1. An empty variable counts as unset.
    const Case cases[] = {
        {"nothing", nullptr, nullptr, "/dev/ttyS1"},
        {"assignment", nullptr, "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"variable", "/dev/pts/7", nullptr, "/dev/pts/7"},
        {"variable over assignment", "/dev/pts/7", "/dev/ttyUSB0", "/dev/pts/7"},
        {"empty variable", "", "/dev/ttyUSB0", "/dev/ttyUSB0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComForgetAssignments();
        unsetenv("KESTA_COM2");
        if (c.variable) setenv("KESTA_COM2", c.variable, 1);
        if (c.saved) ComAssignDevice(2, {c.saved, "", "", ""});
        EXPECT_EQ(ComDeviceName(2), c.device);
    }
    // Numbers outside 1 to 255 name no device.
    EXPECT_EQ(ComDeviceName(0), "");
    EXPECT_EQ(ComDeviceName(256), "");
}

TEST_F(ComPortsTest, AnAdapterWithASerialNumberKeepsItsNumberUnderAnotherPath)
{
    ComAssignDevice(3, {"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A50285BI"});
    EXPECT_EQ(ComAssignedSerialNumber(3), "A50285BI");

    // Replugged into another socket: same serial number, new path.
    presentDevices = {{"/dev/ttyUSB0", "Other", "", "OTHER1"}, {"/dev/ttyUSB1", "FT232R USB UART", "FTDI", "A50285BI"}};
    // After a refresh, a present device with the saved serial number replaces the saved path, even
    // though another device now holds that old path.
    ComPresentDevices();
    EXPECT_EQ(ComDeviceName(3), "/dev/ttyUSB1");

    // Gone: the saved path stands.
    presentDevices.clear();
    ComPresentDevices();
    // When no present device carries the serial number, the saved path is used as it is.
    EXPECT_EQ(ComDeviceName(3), "/dev/ttyUSB0");
}

TEST_F(ComPortsTest, OneDeviceHasOneNumberAndTheFirstFreeNumberIsFound)
{
    setenv("KESTA_COM1", "/dev/pts/9", 1);
    ComAssignDevice(2, {"/dev/ttyUSB0", "", "", ""});
    ComAssignDevice(4, {"/dev/ttyUSB1", "", "", "S1"});
    // COM1 is taken by the variable, and COM2 and COM4 by assignments, so the first free number is
    // 3.
    EXPECT_EQ(ComFreePortFor("/dev/ttyACM0"), 3);
    // A device already named by a number gets its own number back instead of a free one.
    EXPECT_EQ(ComFreePortFor("/dev/pts/9"), 1) << "the device's own number is not taken by another";
    EXPECT_EQ(ComFreePortFor("/dev/ttyUSB0"), 2);
    EXPECT_EQ(ComLastAssignedPort(), 4);

    // Giving ttyUSB0 to COM5 takes it from COM2; the same serial number under a new path too.
    ComAssignDevice(5, {"/dev/ttyUSB0", "", "", ""});
    ComAssignDevice(6, {"/dev/ttyUSB7", "", "", "S1"});
    EXPECT_EQ(ComAssignedDevice(2), "");
    EXPECT_EQ(ComAssignedDevice(4), "");
    EXPECT_EQ(ComAssignedDevice(5), "/dev/ttyUSB0");
    EXPECT_EQ(ComAssignedDevice(6), "/dev/ttyUSB7");
    EXPECT_EQ(ComLastAssignedPort(), 6);

    std::vector<std::string> named;
    for (const ComDevice& d : ComNamedDevices()) named.push_back(d.path);
    // Only numbers that still name a device are listed; here they come in the order 1, 5, 6.
    EXPECT_EQ(named, (std::vector<std::string>{"/dev/pts/9", "/dev/ttyUSB0", "/dev/ttyUSB7"}));
}

TEST_F(ComPortsTest, AssignmentsAreKeptInTheUsersSettingsFile)
{
    ComAssignDevice(2, {"/dev/ttyUSB0", "", "", "A1"});
    // The file lies under the test settings folder because SetUp pointed XDG_CONFIG_HOME there.
    const auto file = std::filesystem::path(TestSettingsDir()) / "KestaService" / "KestaService.conf";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("device=/dev/ttyUSB0"), std::string::npos) << text;
    EXPECT_NE(text.find("serialNumber=A1"), std::string::npos) << text;
}

TEST_F(ComPortsTest, TheListIsMadeInTheBackgroundAndDeliveredOnTheUserInterfaceThread)
{
    presentDevices = {{"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A1"}};
    std::vector<ComDevice> got;
    bool done = false;
    // The scan runs in the background, and its callback is delivered through the event loop, so
    // the result only arrives while RunUntil processes events.
    ASSERT_TRUE(ComScanDevices([&](std::vector<ComDevice> devices) {
        got = std::move(devices);
        done = true;
    }));
    // A scan is refused while another is still in flight.
    EXPECT_FALSE(ComScanDevices(nullptr)) << "one scan at a time";
    ASSERT_TRUE(RunUntil([&] { return done; }));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, "/dev/ttyUSB0");
    // A delivered scan also updates the list of known devices.
    EXPECT_EQ(ComKnownDevices().size(), 1u);
    bool again = false;
    EXPECT_TRUE(ComScanDevices([&](std::vector<ComDevice>) { again = true; })) << "free again once delivered";
    EXPECT_TRUE(RunUntil([&] { return again; }));
}

TEST_F(ComPortsTest, TheSystemsOwnListIsUsable)
{
    // Whatever the machine has: listing must work and name real paths.
    ComSetDeviceLister(nullptr);
    // rfind with position 0 only matches at the start, so this checks that every path begins with
    // /dev/.
    for (const ComDevice& d : ComPresentDevices()) EXPECT_EQ(d.path.rfind("/dev/", 0), 0u) << d.path;
}

TEST_F(ComPortsTest, WhyADeviceCannotBeOpened)
{
    // The process id in the folder name keeps test programs running side by side apart.
    const auto dir = std::filesystem::temp_directory_path() / ("kesta-why-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "regular";
    std::ofstream(file) << "not a port";
    struct Case {
        const char* name;
        std::string path;
        ComFailure why;
    };
    // An empty path is NotAssigned. A missing file, or one in a missing folder, is Missing.
    // Anything that exists but is not a terminal is NotSerial, including the character device
    // /dev/null.
    const Case cases[] = {
        {"no path", "", ComFailure::NotAssigned},
        {"missing", (dir / "missing").string(), ComFailure::Missing},
        {"missing folder", "/nonexistent/kesta-tty", ComFailure::Missing},
        {"regular file", file.string(), ComFailure::NotSerial},
        {"folder", dir.string(), ComFailure::NotSerial},
        {"character device that is no terminal", "/dev/null", ComFailure::NotSerial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComExplainFailure(c.path), c.why);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
