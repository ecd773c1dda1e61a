// Runs the real program (offscreen) and collects its exit status and output.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ProgramRun {
    int status = -1;  // exit status 0..255; -1 when it did not exit normally
    std::string out;
    std::string err;
};

inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string ShellQuoted(const std::string& s)
{
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A fresh directory under the system's temporary directory, named for the test.
inline std::filesystem::path FreshDir(const std::string& name)
{
    const auto dir = std::filesystem::temp_directory_path() / ("kesta-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Runs program with args from directory cwd. The guard time only stops a program that
// hangs (for instance on a popup nobody answers); it is no measure of anything.
inline ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                             const std::filesystem::path& cwd)
{
    const auto out = cwd / "stdout.txt";
    const auto err = cwd / "stderr.txt";
    std::string command = "cd " + ShellQuoted(cwd.string()) + " && QT_QPA_PLATFORM=offscreen timeout 120 " +
                          ShellQuoted(program.string());
    for (const std::string& a : args) command += " " + ShellQuoted(a);
    command += " >" + ShellQuoted(out.string()) + " 2>" + ShellQuoted(err.string());
    const int raw = std::system(command.c_str());
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(out);
    run.err = ReadText(err);
    return run;
}
