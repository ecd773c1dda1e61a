// The command line of KestaService: --help, --version, --script and Qt's own options.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Exit status for a command line the program does not understand.
inline constexpr int kUsageExitStatus = 2;

// Reads the command line (args[0] is the program) before the toolkit starts, so that the
// help and the version need no display. Prints the help or the version on stdout, or the
// reason and the usage on stderr for an unknown option or an argument nobody takes.
// Returns the exit status when the program is to end here (0 after the help or the
// version, kUsageExitStatus for a wrong command line), or nothing when it is to start.
std::optional<int> KestaService_CheckOptions(const std::vector<std::string>& args);
