// The serial driver: port naming, refused settings, the event-character callback, the
// bounded input queue and the one report of a lost device, over a real pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "serial/rs232.h"
#include "tests/support/test_application.h"
#include "tests/support/pty_pair.h"

namespace {

TEST(ComDeviceName, NumbersMapToDevicesAndTheEnvironmentOverrides)
{
    // Unset so that ports 1 and 3 fall back to their defaults.
    unsetenv("KESTA_COM1");
    unsetenv("KESTA_COM3");
    setenv("KESTA_COM2", "/dev/ttyUSB0", 1);
    struct Case {
        int port;
        const char* device;
    };
    // Port n maps to /dev/ttyS(n-1), for example 255 to /dev/ttyS254. Only 1 to 255 are valid, and
    // KESTA_COM2 replaces the default for port 2.
    const Case cases[] = {
        {-1, ""}, {0, ""}, {1, "/dev/ttyS0"}, {2, "/dev/ttyUSB0"}, {3, "/dev/ttyS2"}, {255, "/dev/ttyS254"}, {256, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ComDeviceName(c.port), c.device) << "port " << c.port;
    // The environment is shared by every later test in the process.
    unsetenv("KESTA_COM2");
}

TEST(OpenComConfig, RefusesBadPortsAndSettings)
{
    StartTestApplication();
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const char* dev = pty.device.c_str();
    struct Case {
        const char* name;
        int port, parity, dataBits, stopBits;
        int expected;
    };
    // Port 4 is valid, so each of the last three cases fails on its setting alone; an out-of-range
    // number is refused as a bad port before its settings matter.
    const Case cases[] = {
        {"port 0", 0, 0, 8, 1, RS232_ERR_BAD_PORT},           {"negative port", -3, 0, 8, 1, RS232_ERR_BAD_PORT},
        {"port above 255", 256, 0, 8, 1, RS232_ERR_BAD_PORT}, {"parity 5", 4, 5, 8, 1, RS232_ERR_SETTING},
        {"9 data bits", 4, 0, 9, 1, RS232_ERR_SETTING},       {"3 stop bits", 4, 0, 8, 3, RS232_ERR_SETTING},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenComConfig(c.port, dev, 19200, c.parity, c.dataBits, c.stopBits, 512, 512), c.expected) << c.name;
    // A valid port with good settings on a path that does not exist fails at the open itself.
    EXPECT_EQ(OpenComConfig(4, "/nonexistent/kesta-tty", 19200, 0, 8, 1, 512, 512), RS232_ERR_OPEN);
    // Nothing of the above left a port open.
    EXPECT_EQ(CloseCom(4), RS232_ERR_BAD_PORT);
}

// Port 5 on a pseudo-terminal with a callback that records its events.
class DriverTest : public ::testing::Test {
protected:
    // One port number shared by the static helpers, which a plain callback function can reach.
    static constexpr int kPort = 5;

    void SetUp() override
    {
        StartTestApplication();
        events_.clear();
        ASSERT_TRUE(pty_.ok());
        // The last two arguments are the queue sizes; kQueue keeps them at 16 bytes, so an
        // overflow needs only a few dozen bytes.
        ASSERT_EQ(OpenComConfig(kPort, pty_.device.c_str(), 19200, 0, 8, 1, kQueue, kQueue), 0);
        ASSERT_EQ(InstallComCallback(kPort, LWRS_RXFLAG, 100, '\n', Record, nullptr), 0);
    }
    void TearDown() override { CloseCom(kPort); }

    // Static because the driver takes a plain function pointer; events_ is static for the same
    // reason and is cleared in every SetUp.
    static void Record(int, int eventMask, void*) { events_.push_back(eventMask); }
    static void RunUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Bytes reach the queue and callbacks run only while the Qt event loop is processed, so
        // waiting means processing events for up to two seconds.
        while (!done() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    static std::vector<std::uint8_t> ReadAll()
    {
        std::vector<std::uint8_t> bytes(2048);
        const int n = ComRd(kPort, bytes.data(), bytes.size());
        // A negative return, which is an error, gives an empty vector.
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return bytes;
    }

    static constexpr int kQueue = 16;
    static inline std::vector<int> events_;
    PtyPair pty_;
};

TEST_F(DriverTest, TheCallbackComesWithTheEventCharacterAndTheBytesWaitForTheReader)
{
    pty_.Write({'a', 'b'});
    // Bytes without the event character are queued but raise no callback.
    RunUntil([] { return GetInQLen(kPort) == 2; });
    EXPECT_EQ(GetInQLen(kPort), 2);
    EXPECT_TRUE(events_.empty());

    pty_.Write({'c', '\n', 'd'});
    RunUntil([] { return !events_.empty() && GetInQLen(kPort) == 5; });
    // One newline raises exactly one callback, although the 'd' behind it arrived in the same
    // write.
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0], LWRS_RXFLAG);

    std::uint8_t two[2];
    // Reads take bytes from the front of the queue: 'a' and 'b' first, then the rest.
    EXPECT_EQ(ComRd(kPort, two, 2), 2);
    EXPECT_EQ(ReadAll(), (std::vector<std::uint8_t>{'c', '\n', 'd'}));
    EXPECT_EQ(GetInQLen(kPort), 0);
}

TEST_F(DriverTest, AFullInputQueueKeepsTheNewestBytes)
{
    std::vector<std::uint8_t> burst;
    // 48 letters and a newline are three times what the 16-byte queue holds.
    for (int i = 0; i < 3 * kQueue; ++i) burst.push_back(static_cast<std::uint8_t>('A' + i % 26));
    burst.push_back('\n');
    pty_.Write(burst);
    RunUntil([] { return !events_.empty(); });
    ASSERT_FALSE(events_.empty());
    // The oldest bytes are dropped, so the queue keeps the last 16, ending with the newline.
    const std::vector<std::uint8_t> newest(burst.end() - kQueue, burst.end());
    EXPECT_EQ(ReadAll(), newest);
}

// A reader called back for each event character finds it in the queue, even when far more
// than the queue holds arrives behind it at once.
TEST_F(DriverTest, EveryEventCharacterReachesTheReaderItWakes)
{
    // Static because a lambda without captures converts to the plain function pointer; it is
    // cleared because a static keeps its contents across repeated runs.
    static std::vector<std::uint8_t> taken;
    taken.clear();
    ASSERT_EQ(InstallComCallback(
                  kPort, LWRS_RXFLAG, 100, '\n',
                  [](int, int, void*) {
                      const std::vector<std::uint8_t> bytes = ReadAll();
                      taken.insert(taken.end(), bytes.begin(), bytes.end());
                  },
                  nullptr),
              0);
    std::vector<std::uint8_t> burst = {'a', '\n', 'b', '\n'};
    burst.insert(burst.end(), 3 * kQueue, 'j');
    pty_.Write(burst);
    // The queue ends full, holding 16 'j's.
    RunUntil([] { return GetInQLen(kPort) == kQueue; });
    // The reader got the four bytes up to the last event character and none of the 'j's that
    // overflowed behind them.
    EXPECT_EQ(taken, (std::vector<std::uint8_t>{'a', '\n', 'b', '\n'}));
    EXPECT_EQ(GetInQLen(kPort), kQueue);
}

TEST_F(DriverTest, FlushInQDiscardsWhatWaits)
{
    pty_.Write({'x', 'y', '\n'});
    RunUntil([] { return GetInQLen(kPort) == 3; });
    EXPECT_EQ(FlushInQ(kPort), 0);
    EXPECT_EQ(GetInQLen(kPort), 0);
}

TEST_F(DriverTest, ALostDeviceIsReportedOnceAndThenRefusesIo)
{
    // Closing the master end hangs up the terminal end, which the driver reports as a lost port.
    pty_.CloseMaster();
    RunUntil([] { return !events_.empty(); });
    // Give a spinning notifier the chance to report again.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Still exactly one event after the extra rounds of the event loop.
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0], LWRS_PORT_LOST);
    const std::uint8_t byte = 0x05;
    // After a loss, reading, writing and queue queries return negative values, yet the port stays
    // open until CloseCom, which returns 0.
    EXPECT_LT(ComWrt(kPort, &byte, 1), 0);
    EXPECT_LT(GetInQLen(kPort), 0);
    EXPECT_EQ(CloseCom(kPort), 0);
}

TEST_F(DriverTest, ClosedPortsRefuseEverything)
{
    ASSERT_EQ(CloseCom(kPort), 0);
    std::uint8_t byte = 0;
    // A closed port refuses every call with RS232_ERR_BAD_PORT, just like a number that was never
    // opened.
    EXPECT_EQ(GetInQLen(kPort), RS232_ERR_BAD_PORT);
    EXPECT_EQ(ComRd(kPort, &byte, 1), RS232_ERR_BAD_PORT);
    EXPECT_EQ(ComWrt(kPort, &byte, 1), RS232_ERR_BAD_PORT);
    EXPECT_EQ(FlushInQ(kPort), RS232_ERR_BAD_PORT);
    EXPECT_EQ(FlushOutQ(kPort), RS232_ERR_BAD_PORT);
    EXPECT_EQ(InstallComCallback(kPort, LWRS_RXFLAG, 0, '\n', Record, nullptr), RS232_ERR_BAD_PORT);
    // A second close is refused as well.
    EXPECT_EQ(CloseCom(kPort), RS232_ERR_BAD_PORT);
}

}  // namespace
