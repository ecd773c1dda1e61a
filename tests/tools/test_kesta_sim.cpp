// kesta-sim on its own pseudo-terminal, driven with raw requests: answers, escaping, stored
// configuration, the settings-file option, the change signal and the fault modes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link/uCRC.h"
#include "model/mConfigure.h"
#include "tests/support/test_application.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_process.h"
#include "tests/support/streams.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Wraps the library checksum: CRC_Init runs before every CRC_Handler call so each result depends
// only on the bytes given. The size is narrowed to 8 bits, so callers pass lengths below 256, such
// as the image sizes used here.
std::uint16_t Crc(const std::uint8_t* data, std::size_t size)
{
    CRC_Init();
    return CRC_Handler(data, static_cast<std::uint8_t>(size));
}

// Builds an unescaped write request: the code byte, the raw image, the CRC high byte first, then a
// line feed. With the 86-byte new-layout image this gives 1 + 86 + 2 + 1 = 90 bytes. A 0x0A inside
// the image is sent as is, so the simulator must frame a write by its length.
Bytes ConfigurationRequest(std::uint8_t code, const Bytes& image, std::uint16_t crc)
{
    Bytes r;
    r.reserve(image.size() + 4);
    r.push_back(code);
    r.insert(r.end(), image.begin(), image.end());
    r.push_back(static_cast<std::uint8_t>(crc >> 8));
    r.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    r.push_back(0x0A);
    return r;
}

// The tool's end of the simulator's line, opened directly.
class SimLine {
public:
    // Opens the link with O_NOCTTY so the pty never becomes the test's controlling terminal.
    // cfmakeraw turns off echo and line-feed translation, so bytes cross the line unchanged. If
    // open fails, fd_ stays negative and ok() reports it; the terminal calls are skipped.
    explicit SimLine(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY))
    {
        if (fd_ < 0) return;
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
    }
    ~SimLine()
    {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // The write result is deliberately discarded; a short or failed write shows up later as a
    // missing or wrong answer.
    void Send(const Bytes& request) const { (void)!write(fd_, request.data(), request.size()); }
    // The next response, unescaped, without its terminator; empty when none comes within
    // about two seconds.
    Bytes NextFrame()
    {
        // Bytes already buffered by an earlier read are tried first, so a second frame that came
        // in the same read is returned without waiting. Each poll waits at most 20 ms.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Bytes frame; TakeFrame(frame)) return frame;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) ReadIn();
        }
        // A bare line feed also yields an empty frame, so an empty result may mean an empty answer
        // rather than silence, as the junk fault check relies on.
        return {};
    }
    // Whether anything at all arrives within a short while.
    bool Quiet()
    {
        // Five 20 ms polls, about 100 ms in all. The result is true only if wire_ is empty, so
        // unconsumed bytes from earlier reads also count as noise.
        for (int i = 0; i < 5; ++i) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) ReadIn();
        }
        return wire_.empty();
    }
    // seen_ keeps every raw byte that went through ReadIn, escapes and line feeds included, and is
    // never cleared. Arrivals reads past it.
    const Bytes& wireSeen() const { return seen_; }
    // Reads until a line feed arrives (the end of an answer; inside one it is escaped), or for
    // about two seconds: the number of bytes in hand after each read, and when it returned.
    struct Arrival {
        std::chrono::steady_clock::time_point at;
        std::size_t bytes;
    };
    std::vector<Arrival> Arrivals()
    {
        // Reads straight from the descriptor without filling wire_ or seen_, so the timing is not
        // mixed up with the frame buffer. Each entry holds the running total, not the size of that
        // read.
        std::vector<Arrival> arrivals;
        std::size_t total = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            std::uint8_t buf[512];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) continue;
            total += static_cast<std::size_t>(n);
            arrivals.push_back({std::chrono::steady_clock::now(), total});
            // Stops after the first read that holds a line feed. Bytes that came after it in the
            // same read are dropped.
            if (std::find(buf, buf + n, 0x0A) != buf + n) break;
        }
        return arrivals;
    }

private:
    void ReadIn()
    {
        std::uint8_t buf[512];
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) return;
        wire_.insert(wire_.end(), buf, buf + n);
        seen_.insert(seen_.end(), buf, buf + n);
    }
    // Unescapes from the start of wire_: 0x13 followed by b gives b - 1, so 0x13 0x0B becomes 0x0A
    // and 0x13 0x14 becomes 0x13. Only the bytes up to and including the line feed are erased. On
    // failure, frame is cleared and wire_ is left whole, so the next call scans again from the
    // start. An escape byte that is last in the buffer has no line feed after it, so that scan
    // fails and is retried once its partner arrives.
    bool TakeFrame(Bytes& frame)
    {
        for (std::size_t i = 0; i < wire_.size(); ++i) {
            if (wire_[i] == 0x13 && i + 1 < wire_.size()) {
                frame.push_back(static_cast<std::uint8_t>(wire_[++i] - 1));
            } else if (wire_[i] == 0x0A) {
                wire_.erase(wire_.begin(), wire_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return true;
            } else {
                frame.push_back(wire_[i]);
            }
        }
        frame.clear();
        return false;
    }

    int fd_;
    Bytes wire_;
    Bytes seen_;
};

class SimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartTestApplication(); }

    void StartSim(const QStringList& options = {})
    {
        // sim_.link is the path of the tool's end of the pty, which the simulator reports once it
        // has started.
        ASSERT_TRUE(sim_.Start(options));
        line_ = std::make_unique<SimLine>(sim_.link);
        ASSERT_TRUE(line_->ok());
    }
    Bytes Ask(const Bytes& request)
    {
        line_->Send(request);
        return line_->NextFrame();
    }
    // The stored image as a new-layout configuration answer carries it, its CRC checked.
    Bytes StoredImage()
    {
        // Sends the new-layout configuration read. The answer is code 0x04, then 86 image bytes,
        // then the CRC in frame[87] and frame[88]. That layout is why the index checks match the
        // size check.
        const Bytes frame = Ask({0x63, 0x00, 0x0A});
        EXPECT_EQ(frame.size(), 1u + kImageNewSize + 2);
        // An empty result lets callers stop on an ASSERT instead of indexing a short frame.
        if (frame.size() != 1u + kImageNewSize + 2) return {};
        EXPECT_EQ(frame[0], 0x04);
        EXPECT_EQ((frame[87] << 8) | frame[88], Crc(frame.data() + 1, kImageNewSize));
        return Bytes(frame.begin() + 1, frame.begin() + 1 + kImageNewSize);
    }

    SimProcess sim_;
    std::unique_ptr<SimLine> line_;
};

TEST_F(SimTest, AnswersEveryRequestAndLogsIt)
{
    const std::string sentLog = sim_.dir.filePath("sent.log").toStdString();
    StartSim({"--sent-log", QString::fromStdString(sentLog)});
    const Bytes image = StoredImage();
    ASSERT_EQ(image.size(), static_cast<std::size_t>(kImageNewSize));
    // The built-in image holds 0x0A and 0x13, so the answer had to escape them.
    for (const Bytes& escaped : {Bytes{0x13, 0x0B}, Bytes{0x13, 0x14}})
        EXPECT_NE(std::search(line_->wireSeen().begin(), line_->wireSeen().end(), escaped.begin(), escaped.end()),
                  line_->wireSeen().end());

    const std::uint16_t crcNew = Crc(image.data(), kImageNewSize);
    const std::uint16_t crcOld = Crc(image.data(), kImageOldSize);
    struct Case {
        const char* name;
        Bytes request;
        Bytes answer;
    };
    // Each answer is compared after unescaping and without its line feed. The CRC values are
    // computed here from the image read back, over the full new layout and over only the
    // old-layout prefix.
    const Case cases[] = {
        {"version", {0x05, 0x04, 0x0A}, {0x09, 'F', '1', '8', 'S', 'I', 'M', 'a', '1'}},
        {"CRC, new layout",
         {0x05, 0x05, 0x0A},
         {0x07, static_cast<std::uint8_t>(crcNew >> 8), static_cast<std::uint8_t>(crcNew)}},
        {"CRC, old layout",
         {0x05, 0x02, 0x0A},
         {0x07, static_cast<std::uint8_t>(crcOld >> 8), static_cast<std::uint8_t>(crcOld)}},
    };
    for (const Case& c : cases) EXPECT_EQ(Ask(c.request), c.answer) << c.name;

    // The old-layout read answers with the same stored image cut to kImageOldSize, so its bytes
    // must match the start of the new-layout image.
    const Bytes old = Ask({0x52, 0x00, 0x0A});
    ASSERT_EQ(old.size(), 1u + kImageOldSize + 2) << "old-layout configuration";
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + kImageOldSize, old.begin() + 1));
    EXPECT_EQ(Ask({0x05, 0x01, 0x0A}), (Bytes{0x05, 0x01})) << "debug on";

    // Requests() lists each request the simulator received, as hex, in arrival order. That
    // includes the configuration read made inside StoredImage.
    EXPECT_EQ(sim_.Requests(),
              (std::vector<std::string>{"63 00 0A", "05 04 0A", "05 05 0A", "05 02 0A", "52 00 0A", "05 01 0A"}));

    // The six answers are in the sent log as they went onto the line, escapes and line feeds
    // included (test records may follow them).
    Bytes logged;
    std::ifstream in(sentLog);
    std::string line;
    // Reads the first six lines, one logged answer per line, as whitespace-separated hex bytes.
    // Together they must form a prefix of everything read from the line, since nothing else was
    // sent before them.
    for (int answers = 0; answers < 6 && std::getline(in, line); ++answers) {
        std::istringstream hex(line);
        for (unsigned byte = 0; hex >> std::hex >> byte;) logged.push_back(static_cast<std::uint8_t>(byte));
    }
    ASSERT_GE(line_->wireSeen().size(), logged.size());
    EXPECT_TRUE(std::equal(logged.begin(), logged.end(), line_->wireSeen().begin()));
}

TEST_F(SimTest, TestDataStreamsUntilDebugOff)
{
    // The test records are 29 bytes long and begin with 0x06. Bytes 6 to 13 of two records in a
    // row must differ.
    StartSim({"--rate", "50"});
    EXPECT_EQ(Ask({0x05, 0x01, 0x0A}), (Bytes{0x05, 0x01}));
    const Bytes first = line_->NextFrame();
    const Bytes second = line_->NextFrame();
    ASSERT_EQ(first.size(), 29u);
    ASSERT_EQ(second.size(), 29u);
    EXPECT_EQ(first[0], 0x06);
    EXPECT_NE(Bytes(first.begin() + 6, first.begin() + 14), Bytes(second.begin() + 6, second.begin() + 14))
        << "speed and pedal values move";

    line_->Send({0x05, 0x00, 0x0A});
    line_->Send({0x05, 0x04, 0x0A});
    Bytes frame;
    // Records already on their way when debug goes off may still arrive before the version answer,
    // so 0x06 frames are skipped. A timeout ends the loop with an empty frame.
    do frame = line_->NextFrame();
    while (!frame.empty() && frame[0] == 0x06);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame[0], 0x09);
    EXPECT_TRUE(line_->Quiet()) << "records after debug off";
}

TEST_F(SimTest, StoresAWriteWithAGoodCrcOnly)
{
    StartSim();
    Bytes image = StoredImage();
    ASSERT_FALSE(image.empty());
    image[22] = 0x35;  // cruise speed 1, high byte
    image[85] = 0x0A;  // unescaped inside a request
    // XOR with 0x8000 always flips the CRC's top bit, so this CRC is wrong for any image. It is
    // sent without Ask, because no answer is expected.
    line_->Send(
        ConfigurationRequest(0x62, image, static_cast<std::uint16_t>(Crc(image.data(), kImageNewSize) ^ 0x8000)));
    EXPECT_TRUE(line_->Quiet()) << "a write with a wrong CRC is not acknowledged";
    // The stored image must still differ from the edited one, which shows the bad write was not
    // stored.
    EXPECT_NE(StoredImage(), image);

    // 0x03 0x00 is the acknowledgment of an accepted write; the read that follows must give back
    // exactly what was written.
    EXPECT_EQ(Ask(ConfigurationRequest(0x62, image, Crc(image.data(), kImageNewSize))), (Bytes{0x03, 0x00}));
    EXPECT_EQ(StoredImage(), image);

    // An old-layout write replaces the first 80 bytes and keeps the rest.
    Bytes old(image.begin(), image.begin() + kImageOldSize);
    old[0] = 0x01;
    // Old-layout writes use code 0x51 and only kImageOldSize bytes. The expected image therefore
    // differs from the stored one only at byte 0.
    EXPECT_EQ(Ask(ConfigurationRequest(0x51, old, Crc(old.data(), kImageOldSize))), (Bytes{0x03, 0x00}));
    Bytes expected = image;
    expected[0] = 0x01;
    EXPECT_EQ(StoredImage(), expected);
}

TEST_F(SimTest, Usr1ChangesTheStoredConfiguration)
{
    StartSim();
    const Bytes before = StoredImage();
    sim_.Signal(SIGUSR1);
    // A request written after the signal is answered from the changed configuration.
    const Bytes after = StoredImage();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
}

TEST_F(SimTest, StartsFromASettingsFile)
{
    // The file is 2050 bytes: a fixed 7-byte header, the 86-byte image at offset 7, and zero fill
    // after it.
    Bytes file(2050, 0);
    const Bytes header = {0x11, 0x20, 0x06, 0x12, 0x01, 0x00, 0x4B};
    std::copy(header.begin(), header.end(), file.begin());
    Bytes image(kImageNewSize);
    // The pattern i * 7 + 3 (mod 256) makes every byte distinct from its neighbours and includes
    // 0x0A at i = 1. Reading it back therefore also goes through escaping.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::copy(image.begin(), image.end(), file.begin() + 7);
    const std::string path = sim_.dir.filePath("start.svt").toStdString();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), 2050);

    StartSim({"--config", QString::fromStdString(path)});
    EXPECT_EQ(StoredImage(), image);
}

TEST_F(SimTest, UsbPacingDeliversWholeAnswers)
{
    StartSim({"--usb"});
    // Under --usb the answers must still arrive whole and in order, both short ones and the long
    // configuration answer.
    EXPECT_EQ(Ask({0x05, 0x04, 0x0A}), (Bytes{0x09, 'F', '1', '8', 'S', 'I', 'M', 'a', '1'}));
    EXPECT_FALSE(StoredImage().empty());
}

// With --pace nothing reaches either end before the line could have carried it: a request is
// acted on once its bytes have crossed the line, and each byte of the answer arrives no
// earlier than its own time on the line behind them. The answer comes in packets, as an adapter
// hands them over, not a read for every byte.
TEST_F(SimTest, PaceKeepsToTheLineBothWays)
{
    StartSim({"--pace"});
    const Bytes image = StoredImage();
    ASSERT_EQ(image.size(), static_cast<std::size_t>(kImageNewSize));
    // Ten bit times per byte at 19200 baud, about 521 µs.
    constexpr auto kByteTime = std::chrono::nanoseconds(10'000'000'000LL / 19200);
    struct Case {
        const char* name;
        Bytes request;
    };
    const Case cases[] = {
        {"version", {0x05, 0x04, 0x0A}},
        {"configuration write (90 bytes)", ConfigurationRequest(0x62, image, Crc(image.data(), image.size()))},
        {"configuration read (a long answer)", {0x63, 0x00, 0x0A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sent = std::chrono::steady_clock::now();
        line_->Send(c.request);
        const auto arrivals = line_->Arrivals();
        ASSERT_FALSE(arrivals.empty());
        for (const auto& a : arrivals)
            EXPECT_GE(a.at - sent, static_cast<long long>(c.request.size() + a.bytes) * kByteTime)
                << a.bytes << " bytes of the answer in hand too early";
        if (arrivals.back().bytes > 64) {
            // Only long answers are checked: more than 64 bytes must arrive in fewer reads than a
            // quarter of their count, which is more than four bytes per read on average.
            EXPECT_LT(arrivals.size(), arrivals.back().bytes / 4);
        }
    }
}

TEST(SimOptions, RefusesWhatItCannotUse)
{
    StartTestApplication();
    // The temporary directory holds a settings file that is too short and a path that was never
    // created.
    QTemporaryDir dir;
    const std::string shortFile = dir.filePath("short.svt").toStdString();
    std::ofstream(shortFile, std::ios::binary) << "too short";
    struct Case {
        const char* name;
        QStringList args;
        int status;
    };
    // Status 2 covers bad options and values; status 1 covers settings files that cannot be used.
    // Every case must also write something to stderr.
    const Case cases[] = {
        {"version of 7 characters", {"--version", "F18SIM1"}, 2},
        {"unknown fault", {"--fault", "smoke"}, 2},
        {"rate 0", {"--rate", "0"}, 2},
        {"flood of 0 bytes", {"--flood", "0"}, 2},
        {"unknown option", {"--baud", "9600"}, 2},
        {"settings file too short", {"--config", QString::fromStdString(shortFile)}, 1},
        {"missing settings file", {"--config", dir.filePath("none.svt")}, 1},
    };
    for (const Case& c : cases) {
        QProcess p;
        // Each case runs the simulator binary directly with no link, and has 5 seconds to exit.
        p.start(QStringLiteral(KESTA_SIM_PATH), c.args);
        ASSERT_TRUE(p.waitForFinished(5000)) << c.name;
        EXPECT_EQ(p.exitCode(), c.status) << c.name;
        EXPECT_FALSE(p.readAllStandardError().isEmpty()) << c.name;
    }
}

TEST(SimOptions, HelpVersionAndUsage)
{
    StartTestApplication();
    struct Case {
        const char* name;
        QStringList args;
        int status;
        const char* outHas;  // nullptr: stdout stays empty
        const char* errHas;  // nullptr: stderr stays empty
    };
    // Help and version go to stdout with status 0; usage errors go to stderr with status 2.
    // --version still succeeds when an option follows it.
    const Case cases[] = {
        {"help", {"--help"}, 0, "Usage: kesta-sim", nullptr},
        {"help names the exit codes", {"-h"}, 0, "Exit status:", nullptr},
        {"version alone", {"--version"}, 0, "kesta-sim ", nullptr},
        {"version before an option", {"--version", "--pace"}, 0, "kesta-sim ", nullptr},
        {"unknown option", {"--baud"}, 2, nullptr, "unknown option '--baud'"},
        {"option without its value", {"--link"}, 2, nullptr, "a value is missing after '--link'"},
        {"stray argument", {"com1"}, 2, nullptr, "Usage: kesta-sim"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess p;
        p.start(QStringLiteral(KESTA_SIM_PATH), c.args);
        ASSERT_TRUE(p.waitForFinished(5000));
        EXPECT_EQ(p.exitCode(), c.status);
        const std::string out = p.readAllStandardOutput().toStdString();
        const std::string err = p.readAllStandardError().toStdString();
        ExpectStream(out, c.outHas);
        ExpectStream(err, c.errHas);
    }
}

TEST_F(SimTest, FaultModes)
{
    struct Case {
        const char* mode;
        Bytes request;
        std::vector<Bytes> frames;  // what arrives, in order; empty: nothing at all
    };
    const Bytes version = {0x09, 'F', '1', '8', 'S', 'I', 'M', 'a', '1'};
    const Case cases[] = {
        {"silent", {0x05, 0x04, 0x0A}, {}},
        {"garbage", {0x05, 0x04, 0x0A}, {{0xEE, 0x5A, 0xA5, 0x00, 0xFF}, version}},
        {"split", {0x05, 0x04, 0x0A}, {version}},
        {"split-record", {0x05, 0x04, 0x0A}, {version}},
    };
    for (const Case& c : cases) {
        // Each mode gets its own simulator and line, so one fault cannot affect the next case. The
        // fixture's sim_ stays unused until corrupt-crc-once.
        SimProcess sim;
        ASSERT_TRUE(sim.Start({"--fault", c.mode})) << c.mode;
        SimLine line(sim.link);
        ASSERT_TRUE(line.ok()) << c.mode;
        line.Send(c.request);
        for (const Bytes& expected : c.frames) EXPECT_EQ(line.NextFrame(), expected) << c.mode;
        // After the expected frames nothing more may arrive, and the request must still be logged
        // once whatever the fault.
        EXPECT_TRUE(line.Quiet()) << c.mode;
        EXPECT_EQ(sim.Requests(), std::vector<std::string>{"05 04 0A"}) << c.mode;
    }

    // junk: a line feed before every answer, and a burst longer than the tool's ring behind it.
    {
        SimProcess sim;
        ASSERT_TRUE(sim.Start({"--fault", "junk"}));
        SimLine line(sim.link);
        ASSERT_TRUE(line.ok());
        line.Send({0x05, 0x04, 0x0A});
        // The leading line feed arrives as an empty frame before the real answer.
        EXPECT_EQ(line.NextFrame(), Bytes{});
        EXPECT_EQ(line.NextFrame(), version);
        line.Send({0x05, 0x04, 0x0A});
        // The burst is read as one frame ending at the line feed of the version answer that
        // follows it. More than 750 bytes must remain after unescaping.
        EXPECT_GT(line.NextFrame().size(), 1500u / 2) << "the burst, unescaped, ended by the next answer's line feed";
        EXPECT_EQ(line.NextFrame(), version);
    }

    // corrupt-crc-once: the first configuration carries a wrong CRC, the next a right one.
    StartSim({"--fault", "corrupt-crc-once"});
    // The first read must fail the CRC check and the second must pass, on the same fixture
    // simulator.
    for (bool good : {false, true}) {
        const Bytes frame = Ask({0x63, 0x00, 0x0A});
        ASSERT_EQ(frame.size(), 89u);
        EXPECT_EQ(((frame[87] << 8) | frame[88]) == Crc(frame.data() + 1, kImageNewSize), good);
    }
}

}  // namespace
