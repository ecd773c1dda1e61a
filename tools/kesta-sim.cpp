// kesta-sim: plays a cruise-control controller on a pseudo-terminal, so that KestaService
// can connect, read, write, verify and stream test data without hardware.
//
//   kesta-sim [--link PATH] [--version TEXT] [--config FILE.svt] [--pace] [--usb] [--rate N]
//             [--log FILE] [--sent-log FILE] [--flood BYTES]
//             [--fault corrupt-crc-once|silent|garbage|split|split-record|junk]
//
// It prints the device path of its end of the line on stdout, then answers requests until
// it is stopped (SIGINT, SIGTERM). SIGUSR1 changes one byte of the stored configuration, so
// that the tool's next verification finds a different CRC; SIGUSR2 gives the next
// configuration answer a wrong CRC, whenever it comes (a write, after connecting).
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/lineFormat.h"
#include "link/uCRC.h"
#include "model/mConfigure.h"
#include "model/records.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Requests: the tool never escapes them; each is known by its code and fixed length.
constexpr std::uint8_t kShortCommand = 0x05;
constexpr std::uint8_t kGetConfigurationNew = 0x63;
constexpr std::uint8_t kGetConfigurationOld = 0x52;
constexpr std::uint8_t kConfigurationNew = 0x62;
constexpr std::uint8_t kConfigurationOld = 0x51;
struct RequestShape {
    std::uint8_t code;
    std::size_t length;
};
constexpr std::array kRequests = {
    RequestShape{kShortCommand, 3},
    RequestShape{kGetConfigurationNew, 3},
    RequestShape{kGetConfigurationOld, 3},
    RequestShape{kConfigurationNew, 1 + kImageNewSize + 2 + 1},
    RequestShape{kConfigurationOld, 1 + kImageOldSize + 2 + 1},
};

// Body bytes of the short command.
constexpr std::uint8_t kBodyDebugOff = 0x00;
constexpr std::uint8_t kBodyDebugOn = 0x01;
constexpr std::uint8_t kBodyCrcOld = 0x02;
constexpr std::uint8_t kBodyVersion = 0x04;
constexpr std::uint8_t kBodyCrcNew = 0x05;

// Responses.
constexpr std::uint8_t kAck = 0x03;
constexpr std::uint8_t kConfiguration = 0x04;
constexpr std::uint8_t kDebug = 0x05;
constexpr std::uint8_t kTestData = 0x06;
constexpr std::uint8_t kCrc = 0x07;
constexpr std::uint8_t kVersion = 0x09;
constexpr std::size_t kVersionLength = 8;
constexpr std::size_t kTestRecordLength = 29;

// Settings file: the new image sits at offset 7 of a 2050-byte file.
constexpr std::uintmax_t kSettingsFileSize = 2050;
constexpr std::streamoff kSettingsImageOffset = 7;
constexpr std::uint8_t kSettingsMagic[] = {0x11, 0x20, 0x06, 0x12};

// 19200 baud, 10 bits a byte on the wire.
constexpr auto kByteWireTime = std::chrono::nanoseconds(10'000'000'000LL / 19200);
// A USB serial adapter hands what the line brought over in packets of up to 62 bytes (64 less
// its two status bytes): a full one at once, the rest when the line falls quiet. A paced
// answer reaches the tool in such packets, each when its last byte has crossed the line, the
// last one at the end of the frame: never earlier than the line could carry it.
constexpr std::size_t kAdapterPacketBytes = 62;
constexpr auto kSplitGap = 3ms;
// A USB serial adapter hands what the line brought over in packets, one every 16 ms (its
// latency timer), so a frame often arrives in two or more pieces.
constexpr auto kUsbPacketInterval = 16ms;
// split-record: the two pieces of a test record go out this far apart. The piece behind the
// cut reads like a version answer of an old-layout controller.
constexpr auto kRecordSplitGap = 30ms;
constexpr std::size_t kRecordSplitOffset = 20;
constexpr std::uint8_t kRecordVersionLookalike[] = {0x09, 'F', '1', '7', 'S', 'I', 'M', 'a', '1'};
// junk: the burst behind every answer is longer than the tool's 1024-byte receive ring.
constexpr std::size_t kJunkBurstSize = 1500;
// Random bytes come from fixed seeds, so that every run sends the same.
constexpr std::uint32_t kJunkSeed = 14;
constexpr std::uint32_t kFloodSeed = 60;
// A flood waits for the tool to take its bytes; it gives up when the tool takes none for this long.
constexpr int kFloodStallMs = 5000;
// A line that no controller response starts with, sent between frames in the garbage mode.
const Bytes kGarbageLine = {0xEE, 0x5A, 0xA5, 0x00, 0xFF, kLineFeed};
// The byte SIGUSR1 changes: spare9, which no control shows.
constexpr std::size_t kChangedByte = 9;

enum class Fault { None, CorruptCrcOnce, Silent, Garbage, Split, SplitRecord, Junk };
struct FaultName {
    std::string_view name;
    Fault fault;
};
constexpr std::array kFaults = {
    FaultName{"corrupt-crc-once", Fault::CorruptCrcOnce},
    FaultName{"silent", Fault::Silent},
    FaultName{"garbage", Fault::Garbage},
    FaultName{"split", Fault::Split},
    FaultName{"split-record", Fault::SplitRecord},
    FaultName{"junk", Fault::Junk},
};

struct Options {
    std::string link;
    std::string version = "F18SIMa1";
    std::string config;
    bool pace = false;
    bool usb = false;
    int rate = 10;
    long flood = 0;
    std::string log;
    std::string sentLog;
    Fault fault = Fault::None;
    bool exitNow = false;  // the help or the version was shown
};

// The controller's state.
struct Controller {
    std::array<std::uint8_t, kImageAreaSize> image{};
    bool streaming = false;
    std::uint32_t recordCount = 0;
    bool crcCorrupted = false;
    bool flooded = false;
};

volatile std::sig_atomic_t quitRequested = 0;
volatile std::sig_atomic_t changeRequested = 0;
volatile std::sig_atomic_t corruptRequested = 0;

void onQuit(int) { quitRequested = 1; }
void onChange(int) { changeRequested = 1; }
void onCorrupt(int) { corruptRequested = 1; }

constexpr const char* kSimVersion = KESTA_VERSION;  // the project version of the build

constexpr const char* kUsage = "Usage: kesta-sim [OPTION...]\n";

// What help2man turns into the manual page: paragraphs whose first line ends with a
// colon become its sections.
constexpr const char* kHelp =
    "Play a cruise-control controller on a pseudo-terminal, so that KestaService can connect,\n"
    "read, write, verify and stream test data without hardware. It prints the device of its\n"
    "end of the line on stdout and answers requests until it is stopped (Ctrl-C, SIGTERM).\n"
    "\n"
    "Options:\n"
    "  --link PATH       make PATH a symbolic link to the simulated port (removed at exit);\n"
    "                    KESTA_COM1=PATH KestaService then finds it on COM1\n"
    "  --version TEXT    the 8-character software version (default F18SIMa1: product F,\n"
    "                    version 18, variant a as the seventh character); the tool uses\n"
    "                    the old 80-byte image with versions below 18\n"
    "  --config FILE     start with the configuration of a settings file (.svt)\n"
    "  --pace            keep to the speed of 19200 baud both ways: answers reach the tool\n"
    "                    in packets of up to 62 bytes, as a USB adapter hands them over,\n"
    "                    each when its last byte has crossed the line, and a request is\n"
    "                    acted on once it has had the time to cross the line\n"
    "  --usb             send as a USB adapter delivers: 19200 baud, in packets every 16 ms\n"
    "  --rate N          test-data records a second while debugging (1 to 1000, default 10)\n"
    "  --log FILE        write every request received, in hex, one line each\n"
    "  --sent-log FILE   write every answer as it goes onto the line (escaped), in hex,\n"
    "                    then \"@\" and the time its last byte is through the line\n"
    "                    (CLOCK_MONOTONIC, in nanoseconds)\n"
    "  --fault MODE      corrupt-crc-once: the next configuration carries a wrong CRC;\n"
    "                    silent: answer nothing; garbage: a junk line before each answer;\n"
    "                    split: send answers a byte at a time with pauses;\n"
    "                    split-record: send each test record in two pieces 30 ms apart,\n"
    "                    the second reading like a version answer;\n"
    "                    junk: 1500 bytes without a line feed behind each answer, and a\n"
    "                    line feed before the next\n"
    "  --flood BYTES     after the first configuration answer, send BYTES random bytes\n"
    "                    and a line feed, as fast as the tool takes them\n"
    "  -h, --help        show this help and exit\n"
    "  --version         alone, or followed by another option: show the program's\n"
    "                    version and exit\n"
    "\n"
    "Signals:\n"
    "  SIGUSR1           change one byte of the stored configuration (the next Verify\n"
    "                    reports a different CRC)\n"
    "  SIGUSR2           give the next configuration answer a wrong CRC\n"
    "\n"
    "Exit status:\n"
    "  0                 stopped by a signal, or the help or the version shown\n"
    "  1                 could not start: the settings file, a log, the link or the\n"
    "                    pseudo-terminal (stderr says which)\n"
    "  2                 the command line was not understood\n"
    "\n"
    "Environment:\n"
    "  KESTA_COM<n>      read by KestaService, not by kesta-sim: the device of port n;\n"
    "                    give it the --link PATH, for example KESTA_COM1=/tmp/com1\n"
    "\n"
    "Files:\n"
    "  kesta-sim writes only the files its options name (--link, --log, --sent-log) and\n"
    "  reads only the settings file of --config.\n";

constexpr std::string_view kValueOptions[] = {"--link", "--version",  "--config", "--rate",
                                              "--log",  "--sent-log", "--fault",  "--flood"};

void printUsageHint() { std::fprintf(stderr, "%sTry 'kesta-sim --help' for more information.\n", kUsage); }

std::optional<Options> parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // A version text never starts with a dash: --version alone asks for ours.
        const bool hasVersionText = hasValue && argv[i + 1][0] != '-';
        if (arg == "--help" || arg == "-h") {
            std::printf("%s%s", kUsage, kHelp);
            o.exitNow = true;
            return o;
        } else if (arg == "--version" && !hasVersionText) {
            std::printf("kesta-sim %s\n", kSimVersion);
            o.exitNow = true;
            return o;
        } else if (arg == "--pace") {
            o.pace = true;
        } else if (arg == "--usb") {
            o.usb = true;
        } else if (arg == "--flood" && hasValue) {
            char* end = nullptr;
            const long bytes = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || bytes < 1 || bytes > 100'000'000) {
                std::fprintf(stderr, "kesta-sim: --flood takes a number of bytes from 1 to 100000000\n");
                return std::nullopt;
            }
            o.flood = bytes;
        } else if (arg == "--link" && hasValue) {
            o.link = argv[++i];
        } else if (arg == "--version" && hasValue) {
            o.version = argv[++i];
        } else if (arg == "--config" && hasValue) {
            o.config = argv[++i];
        } else if (arg == "--log" && hasValue) {
            o.log = argv[++i];
        } else if (arg == "--sent-log" && hasValue) {
            o.sentLog = argv[++i];
        } else if (arg == "--rate" && hasValue) {
            char* end = nullptr;
            const long rate = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || rate < 1 || rate > 1000) {
                std::fprintf(stderr, "kesta-sim: --rate takes a whole number from 1 to 1000\n");
                return std::nullopt;
            }
            o.rate = static_cast<int>(rate);
        } else if (arg == "--fault" && hasValue) {
            const std::string_view name = argv[++i];
            const auto* match =
                std::find_if(kFaults.begin(), kFaults.end(), [&](const FaultName& f) { return f.name == name; });
            if (match == kFaults.end()) {
                std::fprintf(stderr, "kesta-sim: unknown fault mode \"%s\"\n", argv[i]);
                return std::nullopt;
            }
            o.fault = match->fault;
        } else {
            const bool takesValue =
                std::find(std::begin(kValueOptions), std::end(kValueOptions), arg) != std::end(kValueOptions);
            std::fprintf(stderr, "kesta-sim: %s '%s'\n", takesValue ? "a value is missing after" : "unknown option",
                         argv[i]);
            printUsageHint();
            return std::nullopt;
        }
    }
    if (o.version.size() != kVersionLength) {
        std::fprintf(stderr, "kesta-sim: the version text must be %zu characters, like F18SIMa1\n", kVersionLength);
        return std::nullopt;
    }
    return o;
}

// A plausible controller: cruise 50, 80 and 100 km/h, limit 90 km/h, one CAN speed signal.
// The pedal points hold the bytes 0x0A and 0x13 on purpose, so that every configuration
// answer needs escaping; they stay on the 0..1023 scale of the pedal sensors.
void builtInImage(std::uint8_t* image)
{
    const auto kmh = [](int v) { return static_cast<std::uint16_t>(v * kSpeedUnitsPerKmh); };
    objPedal = PedalRecord{};
    objPedal.pedalType = 0;
    objPedal.p10 = 0x0013;
    objPedal.p11 = 0x030A;
    objPedal.p20 = 0x000A;
    objPedal.p21 = 0x0313;
    objPedal.spare9 = 0x5C;
    objPedal.limitSpeedD = kmh(110);
    objPPM = PpmRecord{};
    objPPM.ppmWord = 1200;
    objPPM.ppmByte2 = 4;
    objCM = CmRecord{};
    objCM.switchDigital = 1;
    objCM.cruiseSpeed1 = kmh(50);
    objCM.cruiseSpeed2 = kmh(80);
    objCM.cruiseSpeed3 = kmh(100);
    objSPDLMT = SpdLmtRecord{};
    objSPDLMT.limitFeature = 1;
    objSPDLMT.cruiseFeature = 1;
    objSPDLMT.limitSpeed = kmh(90);
    objSPDLMT.limitSpeedB = kmh(60);
    objSPDLMT.limitSpeedC = kmh(70);
    objCAN = CanRecord{};
    objCAN.canSignalOn = 0x1;
    // With the limiter off the tool would show, and keep, "no fixed limit" instead of 90 km/h.
    objCAN.speedLimiterOn = 1;
    objCAN.canSignal[0] = CanSignal{0x18FE, 0xF100, 15, 8, 256};
    objCAN.canPresent = 1;
    objEXT = ExtRecord{0x0040, 0x0380, 0};
    CFG_GetData(image);
}

bool loadSettingsImage(const std::string& path, std::uint8_t* image)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    std::uint8_t header[sizeof kSettingsMagic] = {};
    if (ec || !in || size != kSettingsFileSize || !in.read(reinterpret_cast<char*>(header), sizeof header) ||
        std::memcmp(header, kSettingsMagic, sizeof header) != 0) {
        std::fprintf(stderr, "kesta-sim: %s is not a settings file of %ju bytes in the new layout\n", path.c_str(),
                     kSettingsFileSize);
        return false;
    }
    in.seekg(kSettingsImageOffset);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(image), kImageNewSize));
}

// The frame's bytes from begin to end as the controller escapes them, without the line feed.
Bytes escapeBytes(const std::uint8_t* begin, const std::uint8_t* end)
{
    Bytes wire;
    appendEscaped(wire, begin, end);
    return wire;
}

// Random bytes with no line feed among them, and no escape at the end to take the line feed
// that follows them.
Bytes junkBytes(std::mt19937& random, std::size_t size)
{
    Bytes junk(size);
    for (std::uint8_t& b : junk) {
        b = static_cast<std::uint8_t>(random());
        if (b == kLineFeed) b = 0x0B;
    }
    if (!junk.empty() && junk.back() == kEscape) junk.back() = 0x14;
    return junk;
}

std::string hex(const std::uint8_t* data, std::size_t size)
{
    std::string line;
    char pair[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, i ? " %02X" : "%02X", data[i]);
        line += pair;
    }
    return line;
}

using Clock = std::chrono::steady_clock;

// Bytes on their way through a USB adapter: each with the time its last bit has left the
// controller; they are handed over at the next packet.
struct Outbox {
    std::deque<std::pair<std::uint8_t, Clock::time_point>> bytes;
    Clock::time_point lineFree;  // when the line has sent everything queued
    Clock::time_point nextPacket = Clock::now() + kUsbPacketInterval;
};

struct Port {
    int master = -1;
    int slaveKeeper = -1;  // keeps the line up while the tool has its end closed
    std::string device;
    std::FILE* sentLog = nullptr;  // every answer, one hex line each, before it is sent
    mutable Outbox outbox;         // --usb only
};

bool openPort(Port& port)
{
    port.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (port.master < 0 || grantpt(port.master) != 0 || unlockpt(port.master) != 0) return false;
    port.device = ptsname(port.master);
    // Without an open slave the master reports a hang-up on every poll.
    port.slaveKeeper = open(port.device.c_str(), O_RDWR | O_NOCTTY);
    if (port.slaveKeeper < 0) return false;
    termios t{};
    tcgetattr(port.slaveKeeper, &t);
    cfmakeraw(&t);
    tcsetattr(port.slaveKeeper, TCSANOW, &t);
    // A controller's transmitter never waits: what nobody reads is lost, not queued forever.
    fcntl(port.master, F_SETFL, fcntl(port.master, F_GETFL) | O_NONBLOCK);
    return true;
}

// When the line has sent everything queued (now, when it is idle).
Clock::time_point whenLineFree(const Port& port) { return std::max(port.outbox.lineFree, Clock::now()); }

// Hands over every queued byte whose time has come, in one packet, once a packet is due.
void deliverPacket(const Port& port)
{
    Outbox& box = port.outbox;
    const auto now = Clock::now();
    if (now < box.nextPacket) return;
    // Packets keep to their grid; a late wake-up does not shift the ones after it.
    while (box.nextPacket <= now) box.nextPacket += kUsbPacketInterval;
    Bytes packet;
    while (!box.bytes.empty() && box.bytes.front().second <= now) {
        packet.push_back(box.bytes.front().first);
        box.bytes.pop_front();
    }
    if (!packet.empty()) (void)!write(port.master, packet.data(), packet.size());
}

// The controller falls silent for gap before its next byte.
void pauseFor(const Port& port, const Options& o, Clock::duration gap)
{
    if (o.usb)
        port.outbox.lineFree = whenLineFree(port) + gap;
    else
        std::this_thread::sleep_for(gap);
}

// One line of the sent log: the bytes, and when the last of them is through the line.
void logSent(const Port& port, const Bytes& wire, Clock::time_point lastByte)
{
    if (!port.sentLog) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(lastByte.time_since_epoch()).count();
    std::fprintf(port.sentLog, "%s @%lld\n", hex(wire.data(), wire.size()).c_str(), static_cast<long long>(ns));
    std::fflush(port.sentLog);
}

void writeWire(const Port& port, const Options& o, const Bytes& wire)
{
    if (o.fault == Fault::Silent) return;
    const auto wireTime = static_cast<long long>(wire.size()) * kByteWireTime;
    if (o.usb) {
        const auto start = whenLineFree(port);
        logSent(port, wire, start + wireTime);
        auto due = start;
        for (std::uint8_t b : wire) port.outbox.bytes.emplace_back(b, due += kByteWireTime);
        port.outbox.lineFree = due;
        return;
    }
    if (o.fault == Fault::Split) {
        logSent(port, wire, Clock::now() + static_cast<long long>(wire.size()) * kSplitGap);
        for (std::uint8_t b : wire) {
            (void)!write(port.master, &b, 1);
            std::this_thread::sleep_for(kSplitGap);
        }
        return;
    }
    if (!o.pace) {
        logSent(port, wire, Clock::now());
        (void)!write(port.master, wire.data(), wire.size());
        return;
    }
    // Each packet goes when its last byte has crossed the line. The deadlines follow the
    // line's clock, so a late wake-up delays one packet, not every packet after it.
    const auto start = Clock::now();
    logSent(port, wire, start + wireTime);
    for (std::size_t from = 0; from < wire.size();) {
        const std::size_t to = std::min(from + kAdapterPacketBytes, wire.size());
        std::this_thread::sleep_until(start + static_cast<long long>(to) * kByteWireTime);
        (void)!write(port.master, wire.data() + from, to - from);
        from = to;
    }
}

void respond(const Port& port, const Options& o, const Bytes& frame)
{
    if (o.fault == Fault::Garbage) writeWire(port, o, kGarbageLine);
    if (o.fault != Fault::Junk) {
        writeWire(port, o, escapeFrame(frame));
        return;
    }
    // The line feed ends the junk line of the answer before, so that this answer starts a line.
    static std::mt19937 random(kJunkSeed);
    Bytes wire{kLineFeed};
    const Bytes escaped = escapeFrame(frame);
    const Bytes junk = junkBytes(random, kJunkBurstSize);
    wire.insert(wire.end(), escaped.begin(), escaped.end());
    wire.insert(wire.end(), junk.begin(), junk.end());
    writeWire(port, o, wire);
}

// Writes everything, waiting for the tool to take it, however long the line would need.
void writeAll(const Port& port, const Bytes& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size() && !quitRequested) {
        const ssize_t n = write(port.master, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        pollfd p{port.master, POLLOUT, 0};
        if (poll(&p, 1, kFloodStallMs) == 0) {
            std::fprintf(stderr, "kesta-sim: the tool stopped taking the flood after %zu bytes\n", sent);
            return;
        }
    }
}

// Random bytes, then a line feed, so that the next answer starts a line of its own.
void sendFlood(const Port& port, const Options& o)
{
    // What is queued for the line goes first, as the line would carry it.
    Bytes queued;
    for (const auto& [b, due] : port.outbox.bytes) queued.push_back(b);
    port.outbox.bytes.clear();
    writeAll(port, queued);
    std::mt19937 random(kFloodSeed);
    Bytes flood = junkBytes(random, static_cast<std::size_t>(o.flood));
    // Line feeds where they fall: the flood is random, lines and all.
    std::mt19937 lineEnds(kFloodSeed + 1);
    for (std::uint8_t& b : flood)
        if (lineEnds() % 256 == 0) b = kLineFeed;
    if (flood.back() == kEscape) flood.back() = 0x14;
    flood.push_back(kLineFeed);
    writeAll(port, flood);
    std::fprintf(stderr, "kesta-sim: flood of %ld bytes sent\n", o.flood);
}

void putBigEndian16(Bytes& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

void sendConfiguration(const Port& port, const Options& o, Controller& c, std::size_t imageSize)
{
    Bytes frame{kConfiguration};
    frame.insert(frame.end(), c.image.begin(), c.image.begin() + static_cast<std::ptrdiff_t>(imageSize));
    std::uint16_t crc = CRC_Of(c.image.data(), static_cast<std::uint8_t>(imageSize));
    // As with SIGUSR1, a signal sent before the request was written is seen by now.
    if ((o.fault == Fault::CorruptCrcOnce && !c.crcCorrupted) || corruptRequested) {
        crc ^= 0x0001;
        c.crcCorrupted = true;
        corruptRequested = 0;
    }
    putBigEndian16(frame, crc);
    respond(port, o, frame);
    if (o.flood > 0 && !c.flooded) {
        c.flooded = true;
        sendFlood(port, o);
    }
}

void storeConfiguration(const Port& port, const Options& o, Controller& c, const Bytes& request)
{
    const std::size_t imageSize = request.size() - 4;
    const std::uint8_t* image = request.data() + 1;
    const auto received = static_cast<std::uint16_t>((image[imageSize] << 8) | image[imageSize + 1]);
    if (CRC_Of(image, static_cast<std::uint8_t>(imageSize)) != received) {
        std::fprintf(stderr, "kesta-sim: configuration with a wrong CRC refused\n");
        return;
    }
    // An old-layout write leaves the last six bytes of the new image as they were.
    std::copy(image, image + imageSize, c.image.begin());
    respond(port, o, {kAck, 0x00});
}

void sendCrc(const Port& port, const Options& o, const Controller& c, std::size_t imageSize)
{
    Bytes frame{kCrc};
    putBigEndian16(frame, CRC_Of(c.image.data(), static_cast<std::uint8_t>(imageSize)));
    respond(port, o, frame);
}

void sendVersion(const Port& port, const Options& o)
{
    Bytes frame{kVersion};
    frame.insert(frame.end(), o.version.begin(), o.version.end());
    respond(port, o, frame);
}

// A record with moving values: speed up and down between 0 and 120 km/h, pedals sweeping.
void sendTestRecord(const Port& port, const Options& o, Controller& c)
{
    const std::uint32_t n = c.recordCount++;
    const int kmh = static_cast<int>(n % 240 < 120 ? n % 240 : 240 - n % 240);
    // Both sensors travel together between the calibration points the controller holds.
    const auto point = [&c](int offset) { return (c.image[offset] << 8) | c.image[offset + 1]; };
    const int travel = static_cast<int>(n * 7 % 101);  // percent
    const auto pedal1 = static_cast<std::uint16_t>(point(1) + (point(3) - point(1)) * travel / 100);
    const auto pedal2 = static_cast<std::uint16_t>(point(5) + (point(7) - point(5)) * travel / 100);
    Bytes frame{kTestData};
    for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<std::uint8_t>(n >> shift));
    frame.push_back(0);
    putBigEndian16(frame, static_cast<std::uint16_t>(kmh * kSpeedUnitsPerKmh));
    putBigEndian16(frame, static_cast<std::uint16_t>(n & 0xFFFF));
    putBigEndian16(frame, pedal1);
    putBigEndian16(frame, pedal2);
    putBigEndian16(frame, static_cast<std::uint16_t>(static_cast<std::int16_t>(kmh - 60)));
    frame.push_back(static_cast<std::uint8_t>(1u << (n / 10 % 8)));
    frame.push_back(static_cast<std::uint8_t>(n / 80 % 2));
    frame.push_back(0);
    putBigEndian16(frame, 0);  // no fault
    while (frame.size() < kTestRecordLength) frame.push_back(0);
    if (o.fault != Fault::SplitRecord) {
        respond(port, o, frame);
        return;
    }
    std::copy(std::begin(kRecordVersionLookalike), std::end(kRecordVersionLookalike),
              frame.begin() + kRecordSplitOffset);
    const std::uint8_t* cut = frame.data() + kRecordSplitOffset;
    writeWire(port, o, escapeBytes(frame.data(), cut));
    pauseFor(port, o, kRecordSplitGap);
    Bytes rest = escapeBytes(cut, frame.data() + frame.size());
    rest.push_back(kLineFeed);
    writeWire(port, o, rest);
}

// A signal sent before a request was written is seen here at the latest, even when the
// request and the signal woke the simulator together.
void applyRequestedChange(Controller& c)
{
    if (!changeRequested) return;
    changeRequested = 0;
    c.image[kChangedByte] ^= 0x01;
    std::fprintf(stderr, "kesta-sim: stored configuration changed\n");
}

void answer(const Port& port, const Options& o, Controller& c, const Bytes& request)
{
    applyRequestedChange(c);
    switch (request[0]) {
    case kGetConfigurationNew: sendConfiguration(port, o, c, kImageNewSize); return;
    case kGetConfigurationOld: sendConfiguration(port, o, c, kImageOldSize); return;
    case kConfigurationNew:
    case kConfigurationOld: storeConfiguration(port, o, c, request); return;
    default: break;
    }
    switch (request[1]) {
    case kBodyVersion: sendVersion(port, o); return;
    case kBodyCrcNew: sendCrc(port, o, c, kImageNewSize); return;
    case kBodyCrcOld: sendCrc(port, o, c, kImageOldSize); return;
    case kBodyDebugOn:
        c.streaming = true;
        respond(port, o, {kDebug, kBodyDebugOn});
        return;
    case kBodyDebugOff: c.streaming = false; return;
    default: std::fprintf(stderr, "kesta-sim: unknown short command %02X\n", request[1]);
    }
}

// Requests on their way in: the bytes read and not yet taken, and for each the time its last
// bit has crossed the line. The tool's end of a pseudo-terminal hands a request over at once;
// on a line each byte takes its byte time, after the one before it.
struct Inbox {
    Bytes bytes;
    std::deque<Clock::time_point> through;
    Clock::time_point lineFree;  // when the last byte read so far is through the line

    void add(const std::uint8_t* data, std::size_t size, Clock::time_point arrived)
    {
        bytes.insert(bytes.end(), data, data + size);
        for (std::size_t i = 0; i < size; ++i)
            through.push_back(lineFree = std::max(lineFree, arrived) + kByteWireTime);
    }
    void drop(std::size_t size)
    {
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        through.erase(through.begin(), through.begin() + static_cast<std::ptrdiff_t>(size));
    }
};

// Takes every complete request from the front of the inbox, logging and answering each; with
// --pace, not before the request has had the time to cross the line.
void takeRequests(Inbox& inbox, const Port& port, const Options& o, Controller& c, std::FILE* log)
{
    Bytes& pending = inbox.bytes;
    while (!pending.empty()) {
        const auto* shape = std::find_if(kRequests.begin(), kRequests.end(),
                                         [&](const RequestShape& s) { return s.code == pending[0]; });
        std::size_t length = 0;
        bool wellFormed = false;
        if (shape != kRequests.end()) {
            if (pending.size() < shape->length) return;
            length = shape->length;
            wellFormed = pending[length - 1] == kLineFeed;
        }
        if (!wellFormed) {
            // Not a request: skip to the end of the line it is on.
            const auto lf = std::find(pending.begin(), pending.end(), kLineFeed);
            if (lf == pending.end()) return;
            length = static_cast<std::size_t>(lf - pending.begin()) + 1;
        }
        const Bytes request(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
        const Clock::time_point through = inbox.through[length - 1];
        inbox.drop(length);
        if (o.pace) std::this_thread::sleep_until(through);
        if (log) {
            std::fprintf(log, "%s\n", hex(request.data(), request.size()).c_str());
            std::fflush(log);
        }
        if (wellFormed)
            answer(port, o, c, request);
        else
            std::fprintf(stderr, "kesta-sim: ignored a line that is no request\n");
    }
}

// Installs the handlers and holds the stop signals back except while waiting for the line:
// one that came between the check of its flag and the wait would otherwise wait with it,
// and the simulator would not stop until the line stirs. Returns the mask to wait with.
sigset_t installSignals()
{
    sigset_t stops, waitMask;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
    sigprocmask(SIG_BLOCK, &stops, &waitMask);
    struct sigaction quit {};
    quit.sa_handler = onQuit;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &quit, nullptr);
    struct sigaction change {};
    change.sa_handler = onChange;
    sigaction(SIGUSR1, &change, nullptr);
    struct sigaction corrupt {};
    corrupt.sa_handler = onCorrupt;
    sigaction(SIGUSR2, &corrupt, nullptr);
    return waitMask;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) return 2;
    const Options& o = *options;
    if (o.exitNow) return 0;

    Controller c;
    if (o.config.empty())
        builtInImage(c.image.data());
    else if (!loadSettingsImage(o.config, c.image.data()))
        return 1;

    std::FILE* log = nullptr;
    if (!o.log.empty() && !(log = std::fopen(o.log.c_str(), "w"))) {
        std::fprintf(stderr, "kesta-sim: cannot write the log %s: %s\n", o.log.c_str(), std::strerror(errno));
        return 1;
    }

    Port port;
    if (!o.sentLog.empty() && !(port.sentLog = std::fopen(o.sentLog.c_str(), "w"))) {
        std::fprintf(stderr, "kesta-sim: cannot write the log %s: %s\n", o.sentLog.c_str(), std::strerror(errno));
        return 1;
    }
    if (!openPort(port)) {
        std::fprintf(stderr, "kesta-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    if (!o.link.empty()) {
        std::error_code ec;
        if (std::filesystem::is_symlink(o.link, ec)) std::filesystem::remove(o.link, ec);
        std::filesystem::create_symlink(port.device, o.link, ec);
        if (ec) {
            std::fprintf(stderr, "kesta-sim: cannot make the link %s: %s\n", o.link.c_str(), ec.message().c_str());
            return 1;
        }
    }
    std::printf("%s\n", port.device.c_str());
    std::fflush(stdout);
    const sigset_t waitMask = installSignals();

    const auto recordInterval = std::chrono::microseconds(1'000'000 / o.rate);
    auto nextRecord = std::chrono::steady_clock::now();
    Inbox inbox;
    while (!quitRequested) {
        applyRequestedChange(c);
        if (o.usb) deliverPacket(port);
        std::optional<Clock::time_point> wake;
        if (c.streaming) {
            const auto now = std::chrono::steady_clock::now();
            // A record waits until the line is free: the controller sends no faster than the
            // line carries, so answers do not queue up behind a backlog of records.
            if (now >= nextRecord && (!o.usb || port.outbox.lineFree <= now)) {
                sendTestRecord(port, o, c);
                nextRecord = now + recordInterval;
            }
            wake = std::max(nextRecord, o.usb ? port.outbox.lineFree : nextRecord);
        }
        if (o.usb && !port.outbox.bytes.empty())
            wake = wake ? std::min(*wake, port.outbox.nextPacket) : port.outbox.nextPacket;
        int timeoutMs = -1;
        if (wake) {
            timeoutMs = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(*wake - std::chrono::steady_clock::now()).count());
            if (timeoutMs < 0) timeoutMs = 0;
        }
        pollfd p{port.master, POLLIN, 0};
        const timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1'000'000L};
        const int ready = ppoll(&p, 1, timeoutMs < 0 ? nullptr : &timeout, &waitMask);
        // A stop that came with a request stays held when the line is what woke us.
        sigset_t held;
        sigprocmask(SIG_SETMASK, &waitMask, &held);
        sigprocmask(SIG_SETMASK, &held, nullptr);
        if (ready <= 0) continue;
        std::uint8_t buffer[512];
        const ssize_t n = read(port.master, buffer, sizeof buffer);
        if (n > 0) {
            inbox.add(buffer, static_cast<std::size_t>(n), Clock::now());
            takeRequests(inbox, port, o, c, log);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
            std::fprintf(stderr, "kesta-sim: read failed: %s\n", std::strerror(errno));
            break;
        } else if (n <= 0) {
            // The line is idle or the tool's end was just closed; do not spin on it.
            std::this_thread::sleep_for(10ms);
        }
    }

    if (!o.link.empty()) {
        std::error_code ec;
        if (std::filesystem::read_symlink(o.link, ec) == port.device) std::filesystem::remove(o.link, ec);
    }
    if (log) std::fclose(log);
    if (port.sentLog) std::fclose(port.sentLog);
    return 0;
}
