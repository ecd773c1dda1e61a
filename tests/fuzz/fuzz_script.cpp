// The operator-script parser on arbitrary text. Besides the sanitizers' findings, a result
// that contradicts the parser's own contract is a finding: a failure without a reason or
// outside the text, a command whose line or time limit is impossible, a text argument that
// is not part of its line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "toolkit/script.h"

namespace {

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "fuzz_script: %s\n", what);
    std::abort();
}

std::string_view LineOf(std::string_view text, int line)
{
    for (int n = 1; n < line; ++n) text.remove_prefix(text.find('\n') + 1);
    return text.substr(0, text.find('\n'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int lines = 1;
    for (const char c : text) lines += c == '\n';

    std::vector<ScriptCommand> commands;
    ScriptError error;
    if (!ParseScript(text, commands, error)) {
        if (error.reason.empty()) Broken("a failure without a reason");
        if (error.line < 1 || error.line > lines) Broken("a failure on a line the text does not have");
        return 0;
    }
    int previous = 0;
    for (const ScriptCommand& c : commands) {
        if (c.line <= previous || c.line > lines) Broken("commands out of line order");
        previous = c.line;
        if (c.ms < 0) Broken("a negative time");
        if (LineOf(text, c.line).find(c.rest) == std::string_view::npos) Broken("a text argument not on its line");
    }
    return 0;
}
