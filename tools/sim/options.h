// The simulator's command line: what it was asked to play, and how.
#pragma once

#include <optional>
#include <string>

namespace sim {

// How the simulated controller misbehaves, if at all (--fault).
enum class Fault { None, CorruptCrcOnce, Silent, Garbage, Split, SplitRecord, Junk, KeepOldByte, Drift, Swapped };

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

// Reads the command line. Prints the help or the version on stdout when asked (exitNow is
// then set), and what was not understood on stderr. Returns nothing when the command line
// cannot be used.
std::optional<Options> parseOptions(int argc, char** argv);

}  // namespace sim
