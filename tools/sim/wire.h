// The simulator's end of the line: the pseudo-terminal, the pace of the bytes both ways
// (19200 baud, a USB adapter's packets), the controller's escaping, and the faults that
// spoil what goes onto the line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "tools/sim/options.h"

namespace sim {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// A USB serial adapter hands what the line brought over in packets, one every 16 ms (its
// latency timer), so a frame often arrives in two or more pieces.
inline constexpr std::chrono::milliseconds kUsbPacketInterval{16};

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

// Requests on their way in: the bytes read and not yet taken, and for each the time its last
// bit has crossed the line. The tool's end of a pseudo-terminal hands a request over at once;
// on a line each byte takes its byte time, after the one before it.
struct Inbox {
    Bytes bytes;
    std::deque<Clock::time_point> through;
    Clock::time_point lineFree;  // when the last byte read so far is through the line

    // Appends size bytes from data, read at arrived.
    void add(const std::uint8_t* data, std::size_t size, Clock::time_point arrived);
    // Forgets the first size bytes; size must not exceed what is held.
    void drop(std::size_t size);
};

// Opens a raw, non-blocking pseudo-terminal and fills in master, slaveKeeper and device.
// Returns false, with errno set, when it cannot.
bool openPort(Port& port);

// --usb: hands the tool every queued byte whose time has come, once a packet is due.
void deliverPacket(const Port& port);

// Keeps the line silent for gap before the next byte: queued with --usb, slept otherwise.
void pauseFor(const Port& port, const Options& o, Clock::duration gap);

// Puts wire (already escaped) onto the line as the options pace it, and logs it as sent.
void writeWire(const Port& port, const Options& o, const Bytes& wire);

// Sends an answer frame: escaped, ended by a line feed, with the junk the fault adds.
void respond(const Port& port, const Options& o, const Bytes& frame);

// --flood: sends what is queued, then o.flood random bytes and a line feed, so that the next
// answer starts a line of its own, waiting for the tool to take them.
void sendFlood(const Port& port, const Options& o);

// The bytes from begin to end as the controller escapes them, without the line feed.
Bytes escapeBytes(const std::uint8_t* begin, const std::uint8_t* end);

// The size bytes at data in hex, separated by spaces: one line of a log.
std::string hex(const std::uint8_t* data, std::size_t size);

}  // namespace sim
