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

#include <string>

#include "automation/script.h"

namespace {

const std::vector<std::string> kPanels = {"MAIN", "DIAG", "ABOUT"};

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "fuzz_script: %s\n", what);
    std::abort();
}

// The text's lines, each ended by LF, CRLF or a lone CR as the parser reads them; the
// text after the last line end is one more line.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return lines;
        std::size_t next = end + 1;
        if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        text.remove_prefix(next);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> textLines = Lines(text);
    const int lines = static_cast<int>(textLines.size());

    std::vector<ScriptCommand> commands;
    ScriptError error;
    if (!ParseScript(text, kPanels, commands, error)) {
        if (error.reason.empty()) Broken("a failure without a reason");
        if (error.line < 1 || error.line > lines) Broken("a failure on a line the text does not have");
        return 0;
    }
    int previous = 0;
    for (const ScriptCommand& c : commands) {
        if (c.line <= previous || c.line > lines) Broken("commands out of line order");
        previous = c.line;
        if (c.ms < 0) Broken("a negative time");
        if (textLines[static_cast<std::size_t>(c.line - 1)].find(c.rest) == std::string_view::npos)
            Broken("a text argument not on its line");
    }
    return 0;
}
