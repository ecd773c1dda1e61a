/*
 * Runs operator scripts. The --script option is taken out of the command line, and the file is
 * read and parsed into commands before the program starts. Once the event loop runs, a zero-delay
 * timer executes the commands in order, each acting on controls by name as an operator would.
 * Popups, file dialogs and questions are answered from queues filled by earlier file and answer
 * lines. A load error or the first failing line is printed as path:line: reason and sets exit
 * status 3; the script then leaves through the program's Exit control.
 */
#include "automation/script.h"

#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <charconv>
#include <cstdio>
#include <deque>
#include <fstream>
#include <optional>
#include <span>

#include "automation/inspect.h"
#include "toolkit/engine.h"
#include "toolkit/kinds.h"

namespace {

// The time wait-log allows when its line names none; the log is checked every 10 ms until then.
constexpr int kDefaultWaitLogMs = 5000;
constexpr int kWaitLogPollMs = 10;
constexpr int kScriptFailedStatus = 3;
// Far beyond any script an operator writes; a larger file is a mistake (or /dev/zero).
constexpr std::size_t kMaxScriptBytes = 16u << 20;
constexpr std::string_view kBlanks = " \t";

// One row per command word: the operation it maps to, how many words may follow it, and the
// message shown when that count is wrong.
struct CommandShape {
    std::string_view word;
    ScriptOp op;
    std::size_t minWords;
    std::size_t maxWords;
    std::string_view usage;
};

// A maxWords of kAny puts no upper limit on the words that follow.
constexpr std::size_t kAny = SIZE_MAX;
// The declared size must grow with each new row. A larger size would only add rows with an empty
// word, which no command matches, since blank lines never reach the lookup.
constexpr std::array<CommandShape, 12> kCommands = {{
    {"set", ScriptOp::Set, 1, kAny, "set CONTROL VALUE..."},
    {"commit", ScriptOp::Commit, 1, 1, "commit CONTROL"},
    {"context", ScriptOp::Context, 2, kAny, "context CONTROL ENTRY..."},
    {"press", ScriptOp::Press, 1, 1, "press CALLBACK"},
    {"file", ScriptOp::File, 0, kAny, "file [PATH...]"},
    {"answer", ScriptOp::Answer, 1, 2, "answer yes|no [FILE.png]"},
    {"wait", ScriptOp::Wait, 1, 1, "wait MS"},
    {"wait-log", ScriptOp::WaitLog, 1, kAny, "wait-log TEXT [MS]"},
    {"expect", ScriptOp::Expect, 1, kAny, "expect CONTROL VALUE..."},
    {"dump", ScriptOp::Dump, 1, 1, "dump FILE"},
    {"screenshot", ScriptOp::Screenshot, 2, 2, "screenshot PANEL FILE"},
    {"quit", ScriptOp::Quit, 0, 0, "quit"},
}};

std::string_view trimLeft(std::string_view s)
{
    const std::size_t i = s.find_first_not_of(kBlanks);
    // An all-blank string gives an empty view rather than the string itself.
    return i == std::string_view::npos ? std::string_view() : s.substr(i);
}

std::string_view trimRight(std::string_view s)
{
    const std::size_t i = s.find_last_not_of(kBlanks);
    return i == std::string_view::npos ? std::string_view() : s.substr(0, i + 1);
}

// Splits off the first word; what follows keeps its inner blanks.
std::string_view nextWord(std::string_view& s)
{
    s = trimLeft(s);
    // min turns npos (no blank left) into the string's end, so the last word is taken whole.
    const std::size_t end = std::min(s.find_first_of(kBlanks), s.size());
    const std::string_view word = s.substr(0, end);
    s = s.substr(end);
    return word;
}

std::vector<std::string> splitWords(std::string_view s)
{
    std::vector<std::string> words;
    // The loop stops at the first empty word, which nextWord returns only once s holds nothing but
    // blanks.
    for (std::string_view w = nextWord(s); !w.empty(); w = nextWord(s)) words.emplace_back(w);
    return words;
}

// The words of a `file` line: a word in double quotes may hold blanks (the quotes are not
// part of it). False when a quote is not closed.
bool quotedWords(std::string_view s, std::vector<std::string>& words, std::string& why)
{
    words.clear();
    for (s = trimLeft(s); !s.empty(); s = trimLeft(s)) {
        if (s.front() != '"') {
            words.emplace_back(nextWord(s));
            continue;
        }
        // The search starts at index 1 so the opening quote does not close itself: "my file.svt" x
        // gives the words my file.svt and x.
        const std::size_t close = s.find('"', 1);
        if (close == std::string_view::npos) {
            why = "a quoted path has no closing \"";
            return false;
        }
        words.emplace_back(s.substr(1, close - 1));
        s = s.substr(close + 1);
    }
    return true;
}

bool parseInt(std::string_view s, int& value)
{
    // from_chars reads base 10 with an optional minus. The whole string must be consumed, so 12ms
    // fails, and so does a number too large for int.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// "MAIN, DIAG or ABOUT"
std::string oneOf(std::span<const std::string> names)
{
    std::string list;
    // For A, B, C the separators are none, then ", ", then " or ", giving A, B or C; a single name
    // is returned alone.
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return list;
}

bool parseCommand(std::string_view line, std::span<const std::string> panels, ScriptCommand& cmd, std::string& why)
{
    std::string_view rest = line;
    const std::string_view word = nextWord(rest);
    const CommandShape* shape = nullptr;
    // The loop does not stop at a match, so a later row with the same word would win.
    for (const CommandShape& s : kCommands)
        if (s.word == word) shape = &s;
    if (!shape) {
        why = "unknown command \"" + std::string(word) + "\"";
        return false;
    }
    cmd.op = shape->op;
    cmd.words = splitWords(rest);
    // Every command first gets blank-split words; a file line is then split again honouring
    // quotes, replacing them.
    if (cmd.op == ScriptOp::File && !quotedWords(rest, cmd.words, why)) return false;
    // The count is checked after quote handling, so "a b" is one word for file.
    if (cmd.words.size() < shape->minWords || cmd.words.size() > shape->maxWords) {
        why = "usage: " + std::string(shape->usage);
        return false;
    }
    switch (cmd.op) {
    case ScriptOp::Set:
    case ScriptOp::Context:
    case ScriptOp::Expect:
        // For set, context and expect, the text after the control name is kept verbatim in rest,
        // inner blanks included, so a two-word value stays one value.
        nextWord(rest);
        cmd.rest = trimLeft(rest);
        break;
    case ScriptOp::Wait:
        if (!parseInt(cmd.words[0], cmd.ms) || cmd.ms < 0) {
            why = "\"" + cmd.words[0] + "\" is not a number of milliseconds";
            return false;
        }
        break;
    case ScriptOp::WaitLog: {
        // A last word that is a number is the time limit; the text is everything before it.
        std::string_view text = trimRight(trimLeft(rest));
        cmd.ms = kDefaultWaitLogMs;
        // A numeric last word is always the limit. wait-log port opened 200 waits 200 ms for "port
        // opened", while wait-log 200 alone looks for the text 200 for 5000 ms.
        if (int ms = 0; cmd.words.size() >= 2 && parseInt(cmd.words.back(), ms) && ms >= 0) {
            cmd.ms = ms;
            // The trimmed text ends exactly with that word, so cutting its length removes it; the
            // second trimRight drops the blanks that stood before it.
            text = trimRight(text.substr(0, text.size() - cmd.words.back().size()));
        }
        cmd.rest = text;
        break;
    }
    case ScriptOp::Answer:
        if (cmd.words[0] != "yes" && cmd.words[0] != "no") {
            why = "usage: answer yes|no";
            return false;
        }
        break;
    case ScriptOp::Screenshot:
        // The panel names come from the setup, so a wrong name fails at parse time, before any
        // line runs.
        if (std::find(panels.begin(), panels.end(), cmd.words[0]) == panels.end()) {
            why = "unknown panel \"" + cmd.words[0] + "\" (" + oneOf(panels) + ")";
            return false;
        }
        break;
    default: break;
    }
    return true;
}

// ---- running -------------------------------------------------------------------------------

ScriptSetup gSetup;
std::string gScriptPath;
bool gHaveScript = false;
// Keeps startScript from scheduling the run twice.
bool gStarted = false;
std::vector<ScriptCommand> gCommands;
// A read or parse failure is held here and reported when the script would run. The program
// therefore still starts, then leaves with status 3.
std::optional<ScriptError> gLoadError;
// Each file line queues one answer for the next file dialog; when the queue is empty, an empty
// answer is given.
std::deque<std::vector<std::string>> gFileAnswers;
// An answer to a question, and where to save the question's window before it is given.
struct ConfirmAnswer {
    bool yes;
    std::string image;
};
std::deque<ConfirmAnswer> gConfirmAnswers;
int gExitStatus = 0;

std::string escaped(std::string_view text)
{
    std::string out;
    for (const char ch : text) {
        // Newlines are written as \n so each popup stays on one line of stdout.
        if (ch == '\n')
            out += "\\n";
        else
            out += ch;
    }
    return out;
}

void printPopup(std::string_view title, std::string_view text)
{
    std::printf("popup: %s: %s\n", escaped(title).c_str(), escaped(text).c_str());
    // Flushed at once, so a reader on the other end of a pipe sees each popup as it appears.
    std::fflush(stdout);
}

// Questions nobody queued an answer for are answered yes, so scripts written before the
// program asked anything still run as they did; a question whose yes must be given on
// purpose (writing over a change on the controller) is answered no.
bool nextConfirmAnswer(std::string_view title, std::string_view text, bool unansweredYes)
{
    std::printf("confirm: %s: %s\n", escaped(title).c_str(), escaped(text).c_str());
    std::fflush(stdout);
    if (gConfirmAnswers.empty()) {
        if (!unansweredYes) std::printf("confirm: unanswered: no\n");
        std::fflush(stdout);
        return unansweredYes;
    }
    const bool yes = gConfirmAnswers.front().yes;
    gConfirmAnswers.pop_front();
    return yes;
}

// Peeks without removing: the image belongs to the answer nextConfirmAnswer takes next, so it must
// be asked before that call.
std::string nextQuestionImage() { return gConfirmAnswers.empty() ? std::string() : gConfirmAnswers.front().image; }

std::vector<std::string> nextFileAnswer(std::string_view, bool)
{
    if (gFileAnswers.empty()) return {};
    std::vector<std::string> answer = std::move(gFileAnswers.front());
    gFileAnswers.pop_front();
    return answer;
}

std::string inQuotes(std::string_view s)
{
    std::string quoted;
    quoted.reserve(s.size() + 2);
    quoted.append(1, '"').append(s).append(1, '"');
    return quoted;
}

UiControl* controlNamed(const std::string& name, int& panel, int& control)
{
    UiControl* c = nullptr;
    // Null when the name is unknown or its handles no longer lead to a control.
    if (FindCtrlByName(name, &panel, &control) < 0 || LookupCtrl(panel, control, c) < 0) return nullptr;
    return c;
}

// Enters the value as the operator would: text as a paste brings it (past the field's entry
// rule, so that what the program makes of any text stays testable), a number only where the
// control would take it.
bool setAsOperator(UiControl& c, int panel, int control, const std::string& value, std::string& why)
{
    const KindOps& kind = KindOf(c);
    if (c.kind == CtrlKind::Text) return EnterCtrlText(panel, control, value) == 0;
    if (kind.setText) return SetCtrlVal(panel, control, value) == 0;
    int v = 0;
    // The number is parsed before the enter hook is checked, so non-numeric text is reported first
    // even for a kind that holds no value.
    if (!parseInt(value, v)) {
        why = inQuotes(value) + " is not a whole number, and " + c.name + " is a " + std::string(CtrlKindName(c.kind));
        return false;
    }
    if (!kind.enter) {
        why = c.name + " is a " + std::string(CtrlKindName(c.kind)) + " and holds no value";
        return false;
    }
    return kind.enter(c, v, why);
}

bool press(const std::string& callback, std::string& why)
{
    std::vector<std::pair<int, int>> carriers;
    std::string names;
    for (const auto& [h, p] : UiPanels())
        for (const auto& [id, c] : p.controls)
            if (c.callbackName == callback) {
                carriers.emplace_back(h, id);
                names += (names.empty() ? "" : ", ") + c.name;
            }
    // The callback must sit on exactly one control across all panels; when two carry it, the
    // script has to commit one of them by name.
    if (carriers.size() != 1) {
        why = carriers.empty() ? "no control carries " + callback
                               : std::to_string(carriers.size()) + " controls carry " + callback + " (" + names +
                                     "): commit one of them";
        return false;
    }
    CommitCtrl(carriers[0].first, carriers[0].second);
    return true;
}

bool logHolds(const std::string& text)
{
    int panel = 0, control = 0;
    const UiControl* log = controlNamed(gSetup.messageLog, panel, control);
    // Without the log control, every wait-log runs out its time and fails.
    if (!log) return false;
    // Any line containing the text as a substring counts, with case significant.
    for (const std::string& line : log->lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

bool waitLog(const ScriptCommand& cmd, std::string& why)
{
    QElapsedTimer clock;
    clock.start();
    while (!logHolds(cmd.rest)) {
        // Also gives up once the program is quitting, so a wait cannot hold a closing program
        // open.
        if (clock.elapsed() >= cmd.ms || UiQuitRequested()) {
            why = "no line of " + gSetup.messageLog + " contains " + inQuotes(cmd.rest) + " after " +
                  std::to_string(cmd.ms) + " ms";
            return false;
        }
        // Events keep flowing between checks, so serial input and timers can add the awaited line.
        ProcessEventsFor(kWaitLogPollMs);
    }
    return true;
}

int topPanelNamed(std::string_view name)
{
    for (const auto& [h, p] : UiPanels())
        if (p.parent == 0 && p.name == name) return h;
    // 0 means no top-level panel has that name, and Screenshot treats it as failure.
    return 0;
}

bool execute(const ScriptCommand& cmd, std::string& why)
{
    int panel = 0, control = 0;
    UiControl* c = nullptr;
    // Only these four operations name a control in their first word; it is resolved once, here.
    if (cmd.op == ScriptOp::Set || cmd.op == ScriptOp::Commit || cmd.op == ScriptOp::Context ||
        cmd.op == ScriptOp::Expect) {
        c = controlNamed(cmd.words[0], panel, control);
        if (!c) {
            why = "unknown control " + cmd.words[0];
            return false;
        }
    }
    switch (cmd.op) {
    case ScriptOp::Set: return setAsOperator(*c, panel, control, cmd.rest, why);
    case ScriptOp::Commit: CommitCtrl(panel, control); return true;
    case ScriptOp::Context:
        if (RunCtrlContextAction(panel, control, cmd.rest) == 0) return true;
        why = c->contextText.empty()
                  ? c->name + " has no context entry now"
                  : c->name + "'s context entry is " + inQuotes(c->contextText) + ", not " + inQuotes(cmd.rest);
        return false;
    case ScriptOp::Press: return press(cmd.words[0], why);
    // file and answer only queue answers. They take effect when a later line opens a dialog, so
    // they must come before the line that asks.
    case ScriptOp::File: gFileAnswers.push_back(cmd.words); return true;
    case ScriptOp::Answer:
        gConfirmAnswers.push_back({cmd.words[0] == "yes", cmd.words.size() > 1 ? cmd.words[1] : std::string()});
        return true;
    // Events keep running for the whole time rather than the program sleeping.
    case ScriptOp::Wait: ProcessEventsFor(cmd.ms); return true;
    case ScriptOp::WaitLog: return waitLog(cmd, why);
    case ScriptOp::Expect: {
        std::string value;
        if (GetCtrlVal(panel, control, value) < 0) {
            why = c->name + " is a " + std::string(CtrlKindName(c->kind)) + " and holds no value";
            return false;
        }
        // The check compares exact text with the value as GetCtrlVal gives it.
        if (value != cmd.rest) why = c->name + " is " + inQuotes(value) + ", expected " + inQuotes(cmd.rest);
        return value == cmd.rest;
    }
    case ScriptOp::Dump: {
        std::ofstream out(cmd.words[0], std::ios::binary);
        out << DumpPanels();
        // Closing flushes the stream before its state is tested, so an error on the last write
        // still fails the line.
        out.close();
        if (!out) why = "cannot write " + cmd.words[0];
        return static_cast<bool>(out);
    }
    case ScriptOp::Screenshot: {
        const int handle = topPanelNamed(cmd.words[0]);
        if (handle == 0 || SavePanelImage(handle, cmd.words[1]) < 0) {
            why = "cannot write " + cmd.words[1] + " from panel " + cmd.words[0];
            return false;
        }
        return true;
    }
    // runScript stops at quit before calling execute; this case only keeps the switch complete.
    case ScriptOp::Quit: return true;
    }
    return true;
}

void leave()
{
    // A quit already underway, e.g. from a pressed Exit, needs nothing more.
    if (UiQuitRequested()) return;
    for (const auto& [h, p] : UiPanels())
        for (const auto& [id, c] : p.controls)
            if (c.callbackName == gSetup.exitCallback) {
                // Each control bound to the exit callback is committed as the Exit button would
                // be, stopping once one starts the quit. If none does, the event loop is ended
                // directly with status 0.
                CommitCtrl(h, id);
                if (UiQuitRequested()) return;
            }
    QuitUserInterface(0);
}

void runScript()
{
    std::optional<ScriptError> failure = gLoadError;
    // The loop stops at the first failure, at a quit line, or once the program is quitting; after
    // a load error no command runs.
    for (std::size_t i = 0; !failure && i < gCommands.size() && !UiQuitRequested(); ++i) {
        const ScriptCommand& cmd = gCommands[i];
        if (cmd.op == ScriptOp::Quit) break;
        if (std::string why; !execute(cmd, why)) failure = ScriptError{cmd.line, why};
    }
    if (failure) {
        // The line is 0 when the file itself could not be read.
        std::fprintf(stderr, "%s:%d: %s\n", gScriptPath.c_str(), failure->line, failure->reason.c_str());
        gExitStatus = kScriptFailedStatus;
    }
    leave();
}

}  // namespace

// commands is cleared first. On the first bad line, error gets that line's number and reason, and
// the commands parsed before it stay in the vector.
bool ParseScript(std::string_view text, std::span<const std::string> panels, std::vector<ScriptCommand>& commands,
                 ScriptError& error)
{
    commands.clear();
    int lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        // A line ends at LF, CRLF or a lone CR, whichever editor wrote it.
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end != std::string_view::npos && text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        text = text.substr(next);
        // Blank lines and lines starting with # (after blanks) are skipped but still counted, so
        // reported line numbers match the file.
        if (trimLeft(line).empty() || trimLeft(line).front() == '#') continue;
        ScriptCommand cmd;
        cmd.line = lineNo;
        if (std::string why; !parseCommand(line, panels, cmd, why)) {
            error = {lineNo, why};
            return false;
        }
        commands.push_back(std::move(cmd));
    }
    return true;
}

namespace {

// Takes --script FILE out of the command line, and reads and parses FILE.
bool takeScriptOption(std::vector<std::string>& args, std::string& error)
{
    static constexpr std::string_view kScriptOption = "--script";
    std::vector<std::string> rest;
    // --script may come as two words or as --script=FILE; when given more than once, the last path
    // is the one read.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == kScriptOption) {
            if (i + 1 >= args.size()) {
                error = "--script needs a file name";
                return false;
            }
            gScriptPath = args[++i];
        } else if (a.starts_with(std::string(kScriptOption) + "=")) {
            gScriptPath = a.substr(kScriptOption.size() + 1);
        } else {
            // Every other argument is kept, in order, for the rest of start-up.
            rest.push_back(args[i]);
            continue;
        }
        gHaveScript = true;
    }
    args = std::move(rest);
    if (!gHaveScript) return true;

    // A script that cannot be read or parsed fails like a failing line, once the program runs.
    std::string text;
    ScriptError parseError;
    // The read is capped at kMaxScriptBytes; a failure here does not stop start-up but is kept in
    // gLoadError.
    if (std::string why; !UiReadWholeFile(gScriptPath, text, kMaxScriptBytes, why))
        gLoadError = ScriptError{0, "cannot read the script: " + why};
    else if (!ParseScript(text, gSetup.panels, gCommands, parseError))
        gLoadError = parseError;

    // The queues answer popups and dialogs only when a script was given; without one, no answerer
    // is installed.
    SetPopupAnswerer({printPopup, nextFileAnswer, nextConfirmAnswer, nextQuestionImage});
    return true;
}

// Starts the script, if one was given, once the event loop runs.
void startScript()
{
    if (!gHaveScript || gStarted) return;
    gStarted = true;
    // A zero delay queues the run behind the events already waiting, so it begins only once the
    // event loop is running.
    QTimer::singleShot(0, runScript);
}

}  // namespace

void InstallOperatorScripts(ScriptSetup setup)
{
    gSetup = std::move(setup);
    // The hook gives start-up three calls: taking the option out of the arguments, starting the
    // script once the loop runs, and the exit status to report.
    SetRuntimeOptionsHook({takeScriptOption, startScript, [] { return gExitStatus; }});
}
