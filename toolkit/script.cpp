/*
 * Reads operator scripts into ScriptCommand lists, runs them inside the event loop, and dumps
 * panel state as JSON. UiTakeRuntimeOptions removes the --script option from the arguments, then
 * reads and parses the file, keeping any failure as a load error. It also installs popup answerers
 * that print each popup and take queued answers. UiStartRuntimeScript then queues RunScript once,
 * with a zero-delay timer. RunScript executes commands in order until the first failure, a quit
 * command or a quit request. On failure it prints path:line: reason to stderr and sets the exit
 * status, and in every case it leaves through Leave. The file and answer commands only push onto
 * FIFO queues that popups drain later, so they must come before the action that raises the popup.
 */
#include "toolkit/script.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>

#include <array>
#include <charconv>
#include <cstdio>
#include <deque>
#include <fstream>
#include <optional>

#include "toolkit/controls.h"
#include "toolkit/uistate.h"
#include "toolkit/userint.h"

namespace {

// The wait-log limit used when the line does not end in a number.
constexpr int kDefaultWaitLogMs = 5000;
// How long each wait-log round runs the event loop before it checks the log again.
constexpr int kWaitLogPollMs = 10;
// What RuntimeExitStatus reports after a failed line or a script that could not be read or parsed.
constexpr int kScriptFailedStatus = 3;
// Far beyond any script an operator writes; a larger file is a mistake (or /dev/zero).
constexpr std::size_t kMaxScriptBytes = 16u << 20;
constexpr std::string_view kBlanks = " \t";
// The script leaves the way the operator does, through the exit command.
constexpr std::string_view kExitCallback = "onExit";

// The grammar of one command: its word, its op, the allowed count of words after it, and the usage
// text reported when that count is outside the bounds.
struct CommandShape {
    std::string_view word;
    ScriptOp op;
    std::size_t minWords;
    std::size_t maxWords;
    std::string_view usage;
};

// Used as maxWords when there is no upper limit on words.
constexpr std::size_t kAny = SIZE_MAX;
constexpr std::array<CommandShape, 11> kCommands = {{
    {"set", ScriptOp::Set, 1, kAny, "set CONTROL VALUE..."},
    {"commit", ScriptOp::Commit, 1, 1, "commit CONTROL"},
    {"press", ScriptOp::Press, 1, 1, "press CALLBACK"},
    {"file", ScriptOp::File, 0, kAny, "file [PATH...]"},
    {"answer", ScriptOp::Answer, 1, 1, "answer yes|no"},
    {"wait", ScriptOp::Wait, 1, 1, "wait MS"},
    {"wait-log", ScriptOp::WaitLog, 1, kAny, "wait-log TEXT [MS]"},
    {"expect", ScriptOp::Expect, 1, kAny, "expect CONTROL VALUE..."},
    {"dump", ScriptOp::Dump, 1, 1, "dump FILE"},
    {"screenshot", ScriptOp::Screenshot, 2, 2, "screenshot PANEL FILE"},
    {"quit", ScriptOp::Quit, 0, 0, "quit"},
}};

constexpr std::array<std::string_view, 3> kPanelNames = {"MAIN", "DIAG", "ABOUT"};

// Only spaces and tabs count as blanks. A string made only of blanks becomes an empty view.
std::string_view TrimLeft(std::string_view s)
{
    const std::size_t i = s.find_first_not_of(kBlanks);
    return i == std::string_view::npos ? std::string_view() : s.substr(i);
}

std::string_view TrimRight(std::string_view s)
{
    const std::size_t i = s.find_last_not_of(kBlanks);
    return i == std::string_view::npos ? std::string_view() : s.substr(0, i + 1);
}

// Splits off the first word; what follows keeps its inner blanks.
std::string_view NextWord(std::string_view& s)
{
    s = TrimLeft(s);
    // find_first_of returns npos when no blank follows. min clamps that to the size, so the whole
    // rest becomes the word and s becomes empty. Example: "  set A 5" gives "set" and leaves " A
    // 5".
    const std::size_t end = std::min(s.find_first_of(kBlanks), s.size());
    const std::string_view word = s.substr(0, end);
    s = s.substr(end);
    return word;
}

std::vector<std::string> Words(std::string_view s)
{
    std::vector<std::string> words;
    // A word is empty only once s holds nothing but blanks, so the loop collects every word.
    for (std::string_view w = NextWord(s); !w.empty(); w = NextWord(s)) words.emplace_back(w);
    return words;
}

// The words of a `file` line: a word in double quotes may hold blanks (the quotes are not
// part of it). False when a quote is not closed.
bool QuotedWords(std::string_view s, std::vector<std::string>& words, std::string& why)
{
    words.clear();
    for (s = TrimLeft(s); !s.empty(); s = TrimLeft(s)) {
        if (s.front() != '"') {
            words.emplace_back(NextWord(s));
            continue;
        }
        // Text right after a closing quote begins the next word: "a"b gives a and b. A pair of
        // empty quotes gives an empty word.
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

bool ParseInt(std::string_view s, int& value)
{
    // from_chars accepts a leading minus but not a plus sign or blanks. The whole string must be
    // consumed, and an overflow is rejected: "12ms" and "99999999999" both fail.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

bool ParseCommand(std::string_view line, ScriptCommand& cmd, std::string& why)
{
    std::string_view rest = line;
    const std::string_view word = NextWord(rest);
    const CommandShape* shape = nullptr;
    // Each word in kCommands is distinct, so at most one shape matches.
    for (const CommandShape& s : kCommands)
        if (s.word == word) shape = &s;
    if (!shape) {
        why = "unknown command \"" + std::string(word) + "\"";
        return false;
    }
    cmd.op = shape->op;
    cmd.words = Words(rest);
    // For file, QuotedWords replaces the plain split. The count check below then sees a quoted
    // path with blanks as one word.
    if (cmd.op == ScriptOp::File && !QuotedWords(rest, cmd.words, why)) return false;
    if (cmd.words.size() < shape->minWords || cmd.words.size() > shape->maxWords) {
        why = "usage: " + std::string(shape->usage);
        return false;
    }
    switch (cmd.op) {
    case ScriptOp::Set:
    case ScriptOp::Expect:
        // Skips CONTROL. rest loses its leading blanks but keeps inner and trailing ones: "set F
        // a  b" gives "a  b".
        NextWord(rest);
        cmd.rest = TrimLeft(rest);
        break;
    case ScriptOp::Wait:
        // "-5" parses as an int but is rejected here as a negative number.
        if (!ParseInt(cmd.words[0], cmd.ms) || cmd.ms < 0) {
            why = "\"" + cmd.words[0] + "\" is not a number of milliseconds";
            return false;
        }
        break;
    case ScriptOp::WaitLog: {
        // A last word that is a number is the time limit; the text is everything before it.
        std::string_view text = TrimRight(TrimLeft(rest));
        cmd.ms = kDefaultWaitLogMs;
        // "wait-log Ready 200" gives limit 200 and text "Ready". "wait-log 200" has one word, so
        // its text is "200" and the limit is 5000. "wait-log a -1" keeps "a -1" as the text.
        if (int ms = 0; cmd.words.size() >= 2 && ParseInt(cmd.words.back(), ms) && ms >= 0) {
            cmd.ms = ms;
            // text ends with the last word after TrimRight, so cutting that word's length leaves
            // exactly the text before it.
            text = TrimRight(text.substr(0, text.size() - cmd.words.back().size()));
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
        // Only the panel name is checked while parsing. Whether the file can be written shows up
        // only when the command runs.
        if (std::find(kPanelNames.begin(), kPanelNames.end(), cmd.words[0]) == kPanelNames.end()) {
            why = "unknown panel \"" + cmd.words[0] + "\" (MAIN, DIAG or ABOUT)";
            return false;
        }
        break;
    default: break;
    }
    return true;
}

// ---- running -------------------------------------------------------------------------------

std::string gScriptPath;
// Set by UiTakeRuntimeOptions once any --script option is seen.
bool gHaveScript = false;
// Keeps UiStartRuntimeScript from queuing the script twice.
bool gStarted = false;
std::vector<ScriptCommand> gCommands;
// A read or parse failure, kept until RunScript reports it as the script's first failure.
std::optional<ScriptError> gLoadError;
// FIFO queues filled by file and answer commands and drained by the popup answerers, oldest first.
std::deque<std::vector<std::string>> gFileAnswers;
std::deque<bool> gConfirmAnswers;
int gExitStatus = 0;

std::string Escaped(std::string_view text)
{
    std::string out;
    for (const char ch : text) {
        // Turning newlines into \n keeps each popup on one stdout line.
        if (ch == '\n')
            out += "\\n";
        else
            out += ch;
    }
    return out;
}

void PrintPopup(std::string_view title, std::string_view text)
{
    std::printf("popup: %s: %s\n", Escaped(title).c_str(), Escaped(text).c_str());
    // Flushing keeps popup lines in order with other output when stdout is a pipe.
    std::fflush(stdout);
}

// Questions nobody queued an answer for are answered yes, so scripts written before the
// program asked anything still run as they did.
bool NextConfirmAnswer(std::string_view title, std::string_view text)
{
    std::printf("confirm: %s: %s\n", Escaped(title).c_str(), Escaped(text).c_str());
    std::fflush(stdout);
    // An empty queue answers yes. Otherwise the oldest queued answer is taken.
    if (gConfirmAnswers.empty()) return true;
    const bool yes = gConfirmAnswers.front();
    gConfirmAnswers.pop_front();
    return yes;
}

std::vector<std::string> NextFileAnswer(std::string_view, bool)
{
    // Gives an empty list both when nothing is queued and for a file command with no paths, so
    // either one cancels.
    if (gFileAnswers.empty()) return {};
    std::vector<std::string> answer = std::move(gFileAnswers.front());
    gFileAnswers.pop_front();
    return answer;
}

std::string Quoted(std::string_view s)
{
    std::string quoted;
    quoted.reserve(s.size() + 2);
    quoted.append(1, '"').append(s).append(1, '"');
    return quoted;
}

const UiControl* ControlNamed(const std::string& name, int& panel, int& control)
{
    // Returns nullptr when the name is unknown. panel and control are filled by FindCtrlByName.
    if (FindCtrlByName(name, &panel, &control) < 0) return nullptr;
    return FindUiControl(panel, control);
}

// Writes a value the way the operator would, checked against the control's own limits, and runs no
// callback. Text is stored verbatim. Every other kind needs a whole number first.
bool SetAsOperator(const UiControl& c, int panel, int control, const std::string& value, std::string& why)
{
    if (c.kind == CtrlKind::Text) return SetCtrlVal(panel, control, value) == 0;
    int v = 0;
    if (!ParseInt(value, v)) {
        why = Quoted(value) + " is not a whole number, and " + c.name + " is a " +
              std::string(CtrlKindName(c.kind));
        return false;
    }
    switch (c.kind) {
    case CtrlKind::Numeric: {
        const auto* spin = static_cast<const QSpinBox*>(c.widget);
        if (v < spin->minimum() || v > spin->maximum()) {
            why = c.name + " takes " + std::to_string(spin->minimum()) + " to " + std::to_string(spin->maximum());
            return false;
        }
        break;
    }
    case CtrlKind::Switch:
        if (v != 0 && v != 1) {
            why = c.name + " is a switch: 0 or 1";
            return false;
        }
        break;
    case CtrlKind::Ring: {
        int n = 0, choice = 0;
        GetNumListItems(panel, control, &n);
        bool found = false;
        // A ring takes one of its item values, not an item index. For a ring with values 10 and
        // 20, "set R 1" fails with "has no choice 1". The loop stops at the first match.
        for (int i = 0; i < n && !found; ++i) found = GetValueFromIndex(panel, control, i, &choice) == 0 && choice == v;
        if (!found) {
            why = c.name + " has no choice " + std::to_string(v);
            return false;
        }
        break;
    }
    // List and Tab go through their own setters and return without SetCtrlVal.
    case CtrlKind::List:
        if (SetCtrlIndex(panel, control, v) < 0) {
            why = c.name + " has no item " + std::to_string(v);
            return false;
        }
        return true;
    case CtrlKind::Tab:
        if (SetActiveTabPage(panel, control, v) < 0) {
            why = c.name + " has no page " + std::to_string(v);
            return false;
        }
        return true;
    // An indicator accepts any whole number.
    case CtrlKind::Indicator: break;
    default: why = c.name + " is a " + std::string(CtrlKindName(c.kind)) + " and holds no value"; return false;
    }
    return SetCtrlVal(panel, control, v) == 0;
}

bool Press(const std::string& callback, std::string& why)
{
    std::vector<std::pair<int, int>> carriers;
    std::string names;
    // Searches every panel and tab page. press succeeds only when exactly one control carries the
    // callback, and otherwise lists all carriers.
    for (const auto& [h, p] : UiPanels())
        for (const auto& [id, c] : p.controls)
            if (c.callbackName == callback) {
                carriers.emplace_back(h, id);
                names += (names.empty() ? "" : ", ") + c.name;
            }
    if (carriers.size() != 1) {
        why = carriers.empty() ? "no control carries " + callback
                               : std::to_string(carriers.size()) + " controls carry " + callback + " (" + names +
                                     "): commit one of them";
        return false;
    }
    CommitCtrl(carriers[0].first, carriers[0].second);
    return true;
}

bool LogHolds(const std::string& text)
{
    int panel = 0, control = 0;
    // With no MAIN_MESSAGE_LOG control this is always false, so wait-log fails once its limit
    // passes.
    if (!ControlNamed("MAIN_MESSAGE_LOG", panel, control)) return false;
    for (const std::string& line : FindUiControl(panel, control)->lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

bool WaitLog(const ScriptCommand& cmd, std::string& why)
{
    QElapsedTimer clock;
    clock.start();
    // The log is checked before the clock, so text already present succeeds even with a limit of
    // 0. A quit request also ends the wait as a failure.
    while (!LogHolds(cmd.rest)) {
        if (clock.elapsed() >= cmd.ms || UiQuitRequested()) {
            why = "no line of MAIN_MESSAGE_LOG contains " + Quoted(cmd.rest) + " after " + std::to_string(cmd.ms) +
                  " ms";
            return false;
        }
        ProcessEventsFor(kWaitLogPollMs);
    }
    return true;
}

int TopPanelNamed(std::string_view name)
{
    // Only top-level panels (parent 0) count. 0 means no match, which Screenshot reports as a
    // failure.
    for (const auto& [h, p] : UiPanels())
        if (p.parent == 0 && p.name == name) return h;
    return 0;
}

bool Execute(const ScriptCommand& cmd, std::string& why)
{
    int panel = 0, control = 0;
    const UiControl* c = nullptr;
    // minWords is 1 for these three ops, so words[0] always exists here.
    if (cmd.op == ScriptOp::Set || cmd.op == ScriptOp::Commit || cmd.op == ScriptOp::Expect) {
        c = ControlNamed(cmd.words[0], panel, control);
        if (!c) {
            why = "unknown control " + cmd.words[0];
            return false;
        }
    }
    switch (cmd.op) {
    case ScriptOp::Set: return SetAsOperator(*c, panel, control, cmd.rest, why);
    case ScriptOp::Commit: CommitCtrl(panel, control); return true;
    case ScriptOp::Press: return Press(cmd.words[0], why);
    // File and Answer only queue answers. They take effect when a later command raises a popup.
    case ScriptOp::File: gFileAnswers.push_back(cmd.words); return true;
    case ScriptOp::Answer: gConfirmAnswers.push_back(cmd.words[0] == "yes"); return true;
    case ScriptOp::Wait: ProcessEventsFor(cmd.ms); return true;
    case ScriptOp::WaitLog: return WaitLog(cmd, why);
    case ScriptOp::Expect: {
        std::string value;
        if (GetCtrlVal(panel, control, value) < 0) {
            why = c->name + " is a " + std::string(CtrlKindName(c->kind)) + " and holds no value";
            return false;
        }
        // The control's text form must equal rest exactly, so trailing blanks in the script line
        // count.
        if (value != cmd.rest) why = c->name + " is " + Quoted(value) + ", expected " + Quoted(cmd.rest);
        return value == cmd.rest;
    }
    case ScriptOp::Dump: {
        std::ofstream out(cmd.words[0], std::ios::binary);
        out << DumpPanels();
        // Closing before the stream is tested makes a failed final flush count as a write failure.
        out.close();
        if (!out) why = "cannot write " + cmd.words[0];
        return static_cast<bool>(out);
    }
    case ScriptOp::Screenshot: {
        const int handle = TopPanelNamed(cmd.words[0]);
        if (handle == 0 || SavePanelImage(handle, cmd.words[1]) < 0) {
            why = "cannot write " + cmd.words[1] + " from panel " + cmd.words[0];
            return false;
        }
        return true;
    }
    // quit never reaches here through RunScript, which stops the loop before it.
    case ScriptOp::Quit: return true;
    }
    return true;
}

void Leave()
{
    // Commits each onExit control in turn, stopping once one of them requests quit. When none
    // does, QuitUserInterface(0) ends the program. A failing script's status is reported
    // separately, through RuntimeExitStatus.
    if (UiQuitRequested()) return;
    for (const auto& [h, p] : UiPanels())
        for (const auto& [id, c] : p.controls)
            if (c.callbackName == kExitCallback) {
                CommitCtrl(h, id);
                if (UiQuitRequested()) return;
            }
    QuitUserInterface(0);
}

void RunScript()
{
    std::optional<ScriptError> failure = gLoadError;
    for (std::size_t i = 0; !failure && i < gCommands.size() && !UiQuitRequested(); ++i) {
        const ScriptCommand& cmd = gCommands[i];
        if (cmd.op == ScriptOp::Quit) break;
        if (std::string why; !Execute(cmd, why)) failure = ScriptError{cmd.line, why};
    }
    if (failure) {
        std::fprintf(stderr, "%s:%d: %s\n", gScriptPath.c_str(), failure->line, failure->reason.c_str());
        gExitStatus = kScriptFailedStatus;
    }
    Leave();
}

// ---- dump ----------------------------------------------------------------------------------

QString Q(const std::string& s) { return QString::fromStdString(s); }

QJsonArray IntPair(int a, int b) { return QJsonArray{a, b}; }

QJsonObject DumpControl(const UiControl& c)
{
    QJsonObject o;
    o["kind"] = Q(std::string(CtrlKindName(c.kind)));
    o["dimmed"] = c.dimmed;
    o["visible"] = c.visible;
    o["label"] = Q(UiControlLabel(c));
    o["color"] = c.textColor;
    o["callback"] = c.callbackName.empty() ? QJsonValue() : QJsonValue(Q(c.callbackName));
    o["tooltip"] = Q(c.tooltip);

    std::string text;
    int value = 0;
    // A text control's value is its string. Other controls get an int when UiControlIntValue
    // succeeds, and "value" is left out otherwise.
    if (c.kind == CtrlKind::Text && GetCtrlVal(c.panel, c.id, text) == 0)
        o["value"] = Q(text);
    else if (UiControlIntValue(c, value) == 0)
        o["value"] = value;

    switch (c.kind) {
    case CtrlKind::Ring:
    case CtrlKind::List: {
        QJsonArray labels, values;
        int n = 0;
        GetNumListItems(c.panel, c.id, &n);
        for (int i = 0; i < n; ++i) {
            std::string label;
            int v = 0;
            GetLabelFromIndex(c.panel, c.id, i, label);
            GetValueFromIndex(c.panel, c.id, i, &v);
            labels.append(Q(label));
            values.append(v);
        }
        o["items"] = labels;
        o["values"] = values;
        break;
    }
    case CtrlKind::TextBox: {
        QJsonArray lines;
        for (const std::string& l : c.lines) lines.append(Q(l));
        o["lines"] = lines;
        break;
    }
    case CtrlKind::Tab: {
        int active = 0;
        GetActiveTabPage(c.panel, c.id, &active);
        QJsonArray pages;
        for (std::size_t i = 0; i < c.pageHandles.size(); ++i) {
            int dimmed = 0;
            GetTabPageAttribute(c.panel, c.id, static_cast<int>(i), ATTR_DIMMED, dimmed);
            pages.append(QJsonObject{{"dimmed", dimmed != 0}});
        }
        o["active"] = active;
        // A tab reports its active page both as "active" and as "value".
        o["value"] = active;
        o["pages"] = pages;
        break;
    }
    case CtrlKind::Canvas: {
        std::vector<CanvasOp> ops;
        GetCanvasOps(c.panel, c.id, ops);
        QJsonArray list;
        for (const CanvasOp& op : ops) {
            if (op.kind == CanvasOp::Kind::Rect)
                list.append(QJsonObject{{"op", "rect"},
                                        {"color", op.color},
                                        {"rect", QJsonArray{op.rect.top, op.rect.left, op.rect.height, op.rect.width}}});
            else
                list.append(QJsonObject{{"op", "line"},
                                        {"color", op.color},
                                        {"from", IntPair(op.from.x, op.from.y)},
                                        {"to", IntPair(op.to.x, op.to.y)}});
        }
        o["ops"] = list;
        break;
    }
    case CtrlKind::Chart: {
        ChartState state;
        GetChartState(c.panel, c.id, state);
        QJsonArray series;
        for (const ChartSeriesState& s : state.series)
            series.append(QJsonObject{{"name", Q(s.name)}, {"points", s.points}, {"visible", s.visible}});
        o["series"] = series;
        o["paused"] = state.paused;
        o["review"] = state.review;
        o["span"] = state.spanSeconds;
        break;
    }
    default: break;
    }
    return o;
}

}  // namespace

bool ParseScript(std::string_view text, std::vector<ScriptCommand>& commands, ScriptError& error)
{
    commands.clear();
    // Blank and comment lines are still counted, so a reported line number matches the file.
    int lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        // A line ends at LF, CRLF or a lone CR, whichever editor wrote it.
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        // "a\r\nb": end is 1 and the next line starts at 3. "a\rb": it starts at 2. A final line
        // ending leaves text empty, so no extra line is counted.
        if (end != std::string_view::npos && text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        text = text.substr(next);
        // A line is a comment only when '#' is its first non-blank character.
        if (TrimLeft(line).empty() || TrimLeft(line).front() == '#') continue;
        ScriptCommand cmd;
        cmd.line = lineNo;
        if (std::string why; !ParseCommand(line, cmd, why)) {
            // Parsing stops at the first faulty line. commands keeps the commands parsed before
            // it.
            error = {lineNo, why};
            return false;
        }
        commands.push_back(std::move(cmd));
    }
    return true;
}

std::string DumpPanels()
{
    QJsonObject controls, panels;
    for (const auto& [h, p] : UiPanels()) {
        // Controls are keyed by name across all panels. A repeated name keeps the entry from the
        // highest panel handle.
        for (const auto& [id, c] : p.controls) controls[Q(c.name)] = DumpControl(c);
        // Only top-level panels get a "panels" entry. Tab pages show up only through their
        // controls.
        if (p.parent == 0) {
            std::string title;
            GetPanelAttribute(h, ATTR_WINDOW_TITLE, title);
            panels[Q(p.name)] = QJsonObject{{"visible", p.shown},
                                            {"title", Q(title)},
                                            {"width", p.window->width()},
                                            {"height", p.window->height()}};
        }
    }
    QJsonArray popups;
    for (const PopupRecord& r : GetPopupHistory())
        popups.append(QJsonObject{{"title", Q(r.title)}, {"text", Q(r.text)}});
    const QJsonObject root{{"controls", controls}, {"panels", panels}, {"popups", popups}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

int RuntimeExitStatus() { return gExitStatus; }

bool UiTakeRuntimeOptions(std::vector<std::string>& args, std::string& error)
{
    static constexpr std::string_view kScriptOption = "--script";
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // Takes both "--script FILE" and "--script=FILE". When the option is repeated the last
        // path wins, and other arguments keep their order.
        if (a == kScriptOption) {
            if (i + 1 >= args.size()) {
                error = "--script needs a file name";
                return false;
            }
            gScriptPath = args[++i];
        } else if (a.starts_with(std::string(kScriptOption) + "=")) {
            gScriptPath = a.substr(kScriptOption.size() + 1);
        } else {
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
    if (std::string why; !UiReadWholeFile(gScriptPath, text, kMaxScriptBytes, why))
        gLoadError = ScriptError{0, "cannot read the script: " + why};
    else if (!ParseScript(text, gCommands, parseError))
        gLoadError = parseError;

    // Installed even after a load error, so popups raised before RunScript leaves are still
    // answered.
    SetPopupAnswerer({PrintPopup, NextFileAnswer, NextConfirmAnswer});
    return true;
}

void UiStartRuntimeScript()
{
    if (!gHaveScript || gStarted) return;
    gStarted = true;
    // With a zero delay, RunScript runs only once the event loop starts handling events.
    QTimer::singleShot(0, RunScript);
}
