// A pseudo-terminal for tests that need a serial line: the test holds the controller's end
// (master) and points KESTA_COM<n> at the other end, through a link of its own.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct PtyPair {
    int master = -1;
    // A symbolic link to the terminal's end, in a folder of this pair's own. The serial
    // port's lock file is named after the path it is opened by; /dev/pts numbers come back
    // as soon as they are free, so a test program running beside this one could still hold
    // the lock of the same number for a moment, and the open would fail as "in use".
    std::string device;

    PtyPair()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        termios t{};
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
        char folder[] = "/tmp/kesta-pty-XXXXXX";
        if (!mkdtemp(folder)) return;
        folder_ = folder;
        const std::string link = folder_ + "/tty";
        if (symlink(ptsname(master), link.c_str()) == 0) device = link;
    }
    ~PtyPair()
    {
        CloseMaster();
        if (!device.empty()) unlink(device.c_str());
        if (!folder_.empty()) rmdir(folder_.c_str());
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master >= 0 && !device.empty(); }
    void CloseMaster()
    {
        if (master >= 0) close(master);
        master = -1;
    }
    void Write(const std::vector<std::uint8_t>& bytes) const
    {
        if (!bytes.empty()) (void)!write(master, bytes.data(), bytes.size());
    }
    // Reads until count bytes have come or about two seconds have passed, running the
    // event loop meanwhile (the driver may finish a write from there).
    std::vector<std::uint8_t> Read(std::size_t count) const
    {
        std::vector<std::uint8_t> got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) ReadSome(got);
        return got;
    }
    // Whatever arrives within a short while; for checking that nothing was sent.
    std::vector<std::uint8_t> Drain() const
    {
        std::vector<std::uint8_t> got;
        for (int i = 0; i < 10; ++i) ReadSome(got);
        return got;
    }

private:
    std::string folder_;

    void ReadSome(std::vector<std::uint8_t>& got) const
    {
        QCoreApplication::processEvents();
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) return;
        std::uint8_t buf[256];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) got.insert(got.end(), buf, buf + n);
    }
};
