// What the controller holds and how it answers: requests are known by their code and fixed
// length, answers go out through the line's pacing and faults.
#include "tools/sim/controller.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include "link/lineFormat.h"
#include "link/uCRC.h"
#include "model/config.h"
#include "tools/sim/signals.h"

namespace sim {
namespace {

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
constexpr std::size_t kTestRecordLength = 29;

// Settings file: the new image sits at offset 7 of a 2050-byte file.
constexpr std::uintmax_t kSettingsFileSize = 2050;
constexpr std::streamoff kSettingsImageOffset = 7;
constexpr std::uint8_t kSettingsMagic[] = {0x11, 0x20, 0x06, 0x12};
// split-record: the two pieces of a test record go out this far apart. The piece behind the
// cut reads like a version answer of an old-layout controller.
constexpr auto kRecordSplitGap = 30ms;
constexpr std::size_t kRecordSplitOffset = 20;
constexpr std::uint8_t kRecordVersionLookalike[] = {0x09, 'F', '1', '7', 'S', 'I', 'M', 'a', '1'};
// The byte SIGUSR1 changes: spare9, which no control shows.
constexpr std::size_t kChangedByte = 9;
// keep-old-byte keeps the high byte of cruise speed 1; drift changes cruise speed 3.
constexpr std::size_t kCruise1High = 22;
constexpr std::size_t kCruise3 = 26;
constexpr auto kDriftedCruise3 = static_cast<std::uint16_t>(90 * kSpeedUnitsPerKmh);
// swapped: the characters of the version answer that tell one controller from another.
constexpr std::size_t kSwappedFrom = 6;
constexpr std::string_view kSwappedTail = "b2";

void putBigEndian16(Bytes& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

void sendConfiguration(const Port& port, const Options& o, Controller& c, std::size_t imageSize)
{
    Bytes frame{kConfiguration};
    // Room for the whole frame first: growing a one-byte vector here draws a false
    // -Warray-bounds from GCC 12 once the answers sit apart from the line code.
    frame.reserve(1 + imageSize + 2);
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
    // Another tool writes the controller between this read and the next.
    if (o.fault == Fault::Drift && !c.drifted) {
        c.drifted = true;
        c.image[kCruise3] = static_cast<std::uint8_t>(kDriftedCruise3 >> 8);
        c.image[kCruise3 + 1] = static_cast<std::uint8_t>(kDriftedCruise3 & 0xFF);
    }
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
    const std::uint8_t kept = c.image[kCruise1High];
    std::copy(image, image + imageSize, c.image.begin());
    if (o.fault == Fault::KeepOldByte) c.image[kCruise1High] = kept;
    respond(port, o, {kAck, 0x00});
}

void sendCrc(const Port& port, const Options& o, const Controller& c, std::size_t imageSize)
{
    Bytes frame{kCrc};
    putBigEndian16(frame, CRC_Of(c.image.data(), static_cast<std::uint8_t>(imageSize)));
    respond(port, o, frame);
}

void sendVersion(const Port& port, const Options& o, Controller& c)
{
    Bytes frame{kVersion};
    frame.reserve(1 + o.version.size());  // as in sendConfiguration
    frame.insert(frame.end(), o.version.begin(), o.version.end());
    if (o.fault == Fault::Swapped && c.versionAnswered && frame.size() >= 1 + kSwappedFrom + kSwappedTail.size())
        std::copy(kSwappedTail.begin(), kSwappedTail.end(), frame.begin() + 1 + kSwappedFrom);
    c.versionAnswered = true;
    respond(port, o, frame);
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
    case kBodyVersion: sendVersion(port, o, c); return;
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

}  // namespace

// A plausible controller: cruise 50, 80 and 100 km/h, limit 90 km/h, one CAN speed signal.
// The pedal points hold the bytes 0x0A and 0x13 on purpose, so that every configuration
// answer needs escaping; they stay on the 0..1023 scale of the pedal sensors.
void builtInImage(std::uint8_t* image)
{
    const auto kmh = [](int v) { return static_cast<std::uint16_t>(v * kSpeedUnitsPerKmh); };
    ConfigRecords c{};
    c.pedal.pedalType = 0;
    c.pedal.p10 = 0x0013;
    c.pedal.p11 = 0x030A;
    c.pedal.p20 = 0x000A;
    c.pedal.p21 = 0x0313;
    c.pedal.spare9 = 0x5C;
    c.pedal.limitSpeedD = kmh(110);
    c.ppm.ppmWord = 1200;
    c.ppm.ppmByte2 = 4;
    c.cm.switchDigital = 1;
    c.cm.cruiseSpeed1 = kmh(50);
    c.cm.cruiseSpeed2 = kmh(80);
    c.cm.cruiseSpeed3 = kmh(100);
    c.spdlmt.limitFeature = 1;
    c.spdlmt.cruiseFeature = 1;
    c.spdlmt.limitSpeed = kmh(90);
    c.spdlmt.limitSpeedB = kmh(60);
    c.spdlmt.limitSpeedC = kmh(70);
    c.can.canSignalOn = 0x1;
    // With the limiter off the tool would show, and keep, "no fixed limit" instead of 90 km/h.
    c.can.speedLimiterOn = 1;
    c.can.canSignal[0] = CanSignal{0x18FE, 0xF100, 15, 8, 256};
    c.can.canPresent = 1;
    c.ext = ExtRecord{0x0040, 0x0380, 0};
    CFG_Encode(c, ImageLayout::New, image);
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

// A signal sent before a request was written is seen here at the latest, even when the
// request and the signal woke the simulator together.
void applyRequestedChange(Controller& c)
{
    if (!changeRequested) return;
    changeRequested = 0;
    c.image[kChangedByte] ^= 0x01;
    std::fprintf(stderr, "kesta-sim: stored configuration changed\n");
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

}  // namespace sim
