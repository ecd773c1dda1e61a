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
//
// The pieces live in sim/: the command line (options), the line and its pacing (wire), the
// controller's state and answers (controller) and the signal flags (signals). This file
// opens what the options name and runs the loop.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "tools/sim/controller.h"
#include "tools/sim/options.h"
#include "tools/sim/signals.h"
#include "tools/sim/wire.h"

int main(int argc, char** argv)
{
    using namespace sim;
    using namespace std::chrono_literals;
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
