// The options, their help text (the source of the manual page) and their checks.
#include "tools/sim/options.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace sim {
namespace {

// The version answer carries exactly this many characters.
constexpr std::size_t kVersionLength = 8;

// Pairs each name accepted after --fault with the mode it selects.
struct FaultName {
    std::string_view name;
    Fault fault;
};
// Looked up by exact, case-sensitive match in parseOptions; a name missing here is refused as an
// unknown fault mode, whatever the help text says.
constexpr std::array kFaults = {
    FaultName{"corrupt-crc-once", Fault::CorruptCrcOnce},
    FaultName{"silent", Fault::Silent},
    FaultName{"garbage", Fault::Garbage},
    FaultName{"split", Fault::Split},
    FaultName{"split-record", Fault::SplitRecord},
    FaultName{"junk", Fault::Junk},
    FaultName{"keep-old-byte", Fault::KeepOldByte},
    FaultName{"drift", Fault::Drift},
    FaultName{"swapped", Fault::Swapped},
};

constexpr const char* kSimVersion = KESTA_VERSION;  // the project version of the build

// Printed at the head of the help and of the hint shown after a command-line error.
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
    "                    line feed before the next;\n"
    "                    keep-old-byte: acknowledge a configuration but keep the old high\n"
    "                    byte of cruise speed 1;\n"
    "                    drift: after the first configuration answer, cruise speed 3\n"
    "                    changes by itself to 90 km/h, as if another tool wrote it;\n"
    "                    swapped: after the first version answer, answer as another\n"
    "                    controller (the variant and serial become b2)\n"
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

// Consulted only to word the error for an option that reaches the final branch: a value-taking
// option given as the last argument fails its hasValue test, falls through, and is reported as
// missing its value rather than as unknown.
constexpr std::string_view kValueOptions[] = {"--link", "--version",  "--config", "--rate",
                                              "--log",  "--sent-log", "--fault",  "--flood"};

// Goes to stderr, so a failed parse leaves stdout empty.
void printUsageHint() { std::fprintf(stderr, "%sTry 'kesta-sim --help' for more information.\n", kUsage); }

}  // namespace

// Reads the arguments left to right; a repeated option overwrites the earlier value. Errors are
// printed to stderr and give nullopt, which main turns into exit status 2; help and version give
// an Options with exitNow set, which main turns into 0.
std::optional<Options> parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Every value-taking option uses the next argument as its value, even when it starts with
        // a dash: --link --pace makes the link path "--pace".
        const bool hasValue = i + 1 < argc;
        // A version text never starts with a dash: --version alone asks for ours.
        const bool hasVersionText = hasValue && argv[i + 1][0] != '-';
        // Help and version return at once, so nothing after them is parsed or checked, not even
        // the version length.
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
            // A value with trailing characters such as 12k stops strtol early and leaves end
            // pointing at a non-null byte. An empty value leaves end at its terminator and gives
            // 0, which the lower bound rejects. An overflowing value saturates at LONG_MAX and
            // fails the upper bound.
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
            // main divides one million microseconds by the rate, so zero must never get through.
            // At 1000 the records come 1000 µs apart; at 10 they come 100000 µs apart.
            const long rate = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || rate < 1 || rate > 1000) {
                std::fprintf(stderr, "kesta-sim: --rate takes a whole number from 1 to 1000\n");
                return std::nullopt;
            }
            o.rate = static_cast<int>(rate);
        } else if (arg == "--fault" && hasValue) {
            // After the increment, argv[i] is the mode name itself, which is what the error below
            // prints.
            const std::string_view name = argv[++i];
            const auto* match =
                std::find_if(kFaults.begin(), kFaults.end(), [&](const FaultName& f) { return f.name == name; });
            if (match == kFaults.end()) {
                std::fprintf(stderr, "kesta-sim: unknown fault mode \"%s\"\n", argv[i]);
                return std::nullopt;
            }
            o.fault = match->fault;
        } else {
            // Reached by any unknown argument, and by a value-taking option that has no following
            // argument.
            const bool takesValue =
                std::find(std::begin(kValueOptions), std::end(kValueOptions), arg) != std::end(kValueOptions);
            std::fprintf(stderr, "kesta-sim: %s '%s'\n", takesValue ? "a value is missing after" : "unknown option",
                         argv[i]);
            printUsageHint();
            return std::nullopt;
        }
    }
    // Checked after the loop, so it applies to the default text as well as to a given one. size()
    // counts bytes, so a multibyte character counts more than once toward the eight.
    if (o.version.size() != kVersionLength) {
        std::fprintf(stderr, "kesta-sim: the version text must be %zu characters, like F18SIMa1\n", kVersionLength);
        return std::nullopt;
    }
    // Flags and values left unset here keep the defaults of Options.
    return o;
}

}  // namespace sim
