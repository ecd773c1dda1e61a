// How bytes cross the simulated line, both ways.
#include "tools/sim/wire.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <thread>

#include "link/lineFormat.h"
#include "tools/sim/signals.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

// 19200 baud, 10 bits a byte on the wire.
constexpr auto kByteWireTime = std::chrono::nanoseconds(10'000'000'000LL / 19200);
// A USB serial adapter hands what the line brought over in packets of up to 62 bytes (64 less
// its two status bytes): a full one at once, the rest when the line falls quiet. A paced
// answer reaches the tool in such packets, each when its last byte has crossed the line, the
// last one at the end of the frame: never earlier than the line could carry it.
constexpr std::size_t kAdapterPacketBytes = 62;
constexpr auto kSplitGap = 3ms;
// junk: the burst behind every answer is longer than the tool's 1024-byte receive ring.
constexpr std::size_t kJunkBurstSize = 1500;
// Random bytes come from fixed seeds, so that every run sends the same.
constexpr std::uint32_t kJunkSeed = 14;
constexpr std::uint32_t kFloodSeed = 60;
// A flood waits for the tool to take its bytes; it gives up when the tool takes none for this long.
constexpr int kFloodStallMs = 5000;
// A line that no controller response starts with, sent between frames in the garbage mode.
const Bytes kGarbageLine = {0xEE, 0x5A, 0xA5, 0x00, 0xFF, kLineFeed};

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

// When the line has sent everything queued (now, when it is idle).
Clock::time_point whenLineFree(const Port& port) { return std::max(port.outbox.lineFree, Clock::now()); }

// One line of the sent log: the bytes, and when the last of them is through the line.
void logSent(const Port& port, const Bytes& wire, Clock::time_point lastByte)
{
    if (!port.sentLog) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(lastByte.time_since_epoch()).count();
    std::fprintf(port.sentLog, "%s @%lld\n", hex(wire.data(), wire.size()).c_str(), static_cast<long long>(ns));
    std::fflush(port.sentLog);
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

}  // namespace

void Inbox::add(const std::uint8_t* data, std::size_t size, Clock::time_point arrived)
{
    bytes.insert(bytes.end(), data, data + size);
    for (std::size_t i = 0; i < size; ++i) through.push_back(lineFree = std::max(lineFree, arrived) + kByteWireTime);
}

void Inbox::drop(std::size_t size)
{
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    through.erase(through.begin(), through.begin() + static_cast<std::ptrdiff_t>(size));
}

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

void pauseFor(const Port& port, const Options& o, Clock::duration gap)
{
    if (o.usb)
        port.outbox.lineFree = whenLineFree(port) + gap;
    else
        std::this_thread::sleep_for(gap);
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

Bytes escapeBytes(const std::uint8_t* begin, const std::uint8_t* end)
{
    Bytes wire;
    appendEscaped(wire, begin, end);
    return wire;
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

}  // namespace sim
