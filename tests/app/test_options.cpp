// The command line of KestaService: help, version, usage errors, and Qt's options let through.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "tests/support/kesta_panels.h"
#include "tests/support/run_program.h"
#include "tests/support/streams.h"

namespace fs = std::filesystem;

namespace {

// KestaService_CheckOptions returns an empty optional when the program should go on; value_or
// turns that into this value so every case compares against one int.
constexpr int kStart = -1;  // the program goes on to start

}  // namespace

TEST(Options, WhatEachCommandLineDoes)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;          // kStart, or the exit status
        const char* outHas;  // nullptr: stdout stays empty
        const char* errHas;  // nullptr: stderr stays empty
    };
    // --help wins even after other options. Qt's options pass with one or two dashes, with or
    // without '='. A Qt option that takes a value, given without one, is a usage error.
    const Case cases[] = {
        {"nothing", {}, kStart, nullptr, nullptr},
        {"help", {"--help"}, 0, "Usage: KestaService", nullptr},
        {"short help", {"-h"}, 0, "KESTA_COM<n>", nullptr},
        {"help names the exit codes", {"--help"}, 0, "Exit status:", nullptr},
        {"help names the backups", {"--help"}, 0, "$XDG_DATA_HOME/KestaService/backups/", nullptr},
        {"help after other options", {"--script", "a.txt", "--help"}, 0, "Usage: KestaService", nullptr},
        {"version", {"--version"}, 0, "KestaService " KESTA_VERSION "\n", nullptr},
        {"unknown option", {"--bogus"}, kUsageExitStatus, nullptr, "Usage: KestaService"},
        {"unknown single-dash option", {"-x"}, kUsageExitStatus, nullptr, "Usage: KestaService"},
        {"stray argument", {"settings.svt"}, kUsageExitStatus, nullptr, "unexpected argument 'settings.svt'"},
        {"script without its file", {"--script"}, kUsageExitStatus, nullptr, "script"},
        {"script", {"--script", "a.txt"}, kStart, nullptr, nullptr},
        {"script with =", {"--script=a.txt"}, kStart, nullptr, nullptr},
        {"Qt style, one dash", {"-style", "fusion"}, kStart, nullptr, nullptr},
        {"Qt platform, two dashes", {"--platform", "offscreen"}, kStart, nullptr, nullptr},
        {"Qt option with =", {"-qwindowgeometry=640x480+0+0"}, kStart, nullptr, nullptr},
        {"Qt flag", {"-reverse"}, kStart, nullptr, nullptr},
        {"Qt option without its value", {"-style"}, kUsageExitStatus, nullptr, "style"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The checker takes the whole argument vector, so the program name goes first, as argv[0]
        // would.
        std::vector<std::string> args{"KestaService"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Both streams are captured before the call and collected right after it. ExpectStream
        // then requires the expected text, or an empty stream when given nullptr.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::optional<int> status = KestaService_CheckOptions(args);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status.value_or(kStart), c.status);
        ExpectStream(out, c.outHas);
        ExpectStream(err, c.errHas);
    }
}

// The real program: the help needs no display, and Qt's options reach Qt.
TEST(Options, TheProgramAnswersWithoutADisplay)
{
    const fs::path dir = FreshDir("options");
    const std::string program = ShellQuoted(BuildDir() + "/KestaService");
    // Unsetting these variables leaves Qt no display to open, so --help and usage errors must be
    // answered before any window is created.
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    EXPECT_EQ(std::system((noDisplay + program + " --help >/dev/null").c_str()), 0);
    // std::system returns a wait status, so WEXITSTATUS extracts the exit code. The --help line
    // can compare with 0 directly because an exit status of 0 gives a wait status of 0.
    EXPECT_EQ(WEXITSTATUS(std::system((noDisplay + program + " --bogus 2>/dev/null").c_str())), kUsageExitStatus);

    std::ofstream(dir / "quit.txt") << "quit\n";
    // A script holding only "quit" lets the full program start with a Qt option and end with
    // status 0.
    const ProgramRun run = RunProgram(BuildDir() + "/KestaService", {"-style", "fusion", "--script", "quit.txt"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    fs::remove_all(dir);
}
