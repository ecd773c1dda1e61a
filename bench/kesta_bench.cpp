// kesta-bench: measures KestaService against the wire and against a minimal Qt program, and
// prints one table that ends with the count of targets met.
//
//   kesta-bench [--runs N] [--idle-seconds S] [--stream-seconds S] [--chart-seconds S] [--parts LIST]
//
// LIST names the parts to run, separated by commas: startup, idle (CPU and memory),
// conversations, stream, chart; all of them by default.
//
// Conversations and the test-data stream run in this process: it links the kesta_ui library,
// loads the real panels, commits the real buttons and talks through the real serial link to
// kesta-sim --pace on a pseudo-terminal. Start-up, idle CPU and memory run the real
// KestaService binary with operator scripts, beside bench-minimal-qt started the same way.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/KestaService.h"
#include "link/lineFormat.h"
#include "link/uRS232Link.h"
#include "model/mCANdatabase.h"
#include "model/mCMdatabase.h"
#include "panels/funProgram.h"
#include "panels/funUtility.h"
#include "protocol/mMessage.h"
#include "tests/support/sim_process.h"
#include "toolkit/controls.h"
#include "toolkit/resource.h"
#include "toolkit/userint.h"

#ifndef KESTA_PROGRAM_PATH
#error "KESTA_PROGRAM_PATH must name the KestaService executable"
#endif
#ifndef KESTA_MINIMAL_PATH
#error "KESTA_MINIMAL_PATH must name the bench-minimal-qt executable"
#endif
#ifndef KESTA_PROBE_PATH
#error "KESTA_PROBE_PATH must name the tick probe library"
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The line: 19200 baud, 10 bits a byte (start, 8 data, stop).
constexpr double kByteWireMs = 10.0 * 1000.0 / 19200.0;

// Targets.
constexpr double kWireFactor = 1.05;
constexpr double kWireSlackMs = 3.0;
constexpr int kStreamRate = 20;  // records a second
constexpr double kMinShownPercent = 95.0;
// From a frame's last byte on the line to the end of its handling.
constexpr double kMaxDispatchMedianMs = 1.0;
constexpr double kMaxDispatchMs = 5.0;
constexpr double kMaxStartupRatio = 1.2;
constexpr double kMaxIdleCpuPercent = 0.5;
constexpr double kMaxMemoryRatio = 1.25;
// The chart at the wire's limit: every record recorded and charted, within this much CPU.
constexpr int kChartRate = 62;  // records a second
constexpr double kMaxChartCpuPercent = 8.0;
constexpr double kChartCpuGoalRatio = 1.5;

constexpr int kMinRuns = 5;
constexpr int kDefaultIdleSeconds = 10;
constexpr int kDefaultStreamSeconds = 5;
constexpr int kDefaultChartSeconds = 30;

// Bounds that only stop a run that hangs; they measure nothing.
constexpr auto kAnswerLimit = 5s;
constexpr auto kChildLimit = 60s;
constexpr auto kChildPoll = 5ms;
// Lets answers still on the line arrive before the logs are read or the next run starts.
constexpr int kSettleMs = 150;
// The idle window starts this long after the connection is complete and the minimal program
// has been up for kMinimalWarmUp, so that neither start-up falls into it.
constexpr auto kIdleLead = 300ms;
constexpr auto kMinimalWarmUp = 1s;
constexpr int kStartupScriptWaitMs = 100;
// The screen the programs are shown on: a workshop laptop's.
constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;
// A start-up takes a few tens of milliseconds and varies most with what else the machine
// runs, so it gets more runs than the other figures.
constexpr int kStartupRunsPerRun = 3;

constexpr std::uint8_t kTestDataCode = 0x06;
constexpr std::size_t kRecordNumberOffset = 1;

struct Options {
    int runs = kMinRuns;
    int idleSeconds = kDefaultIdleSeconds;
    int streamSeconds = kDefaultStreamSeconds;
    int chartSeconds = kDefaultChartSeconds;
    std::set<std::string> parts;
    bool Runs(const std::string& part) const { return parts.empty() || parts.count(part) > 0; }
};

constexpr std::string_view kParts[] = {"startup", "idle", "conversations", "stream", "chart"};

double Median(std::vector<double> v)
{
    if (v.empty()) return std::nan("");
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double MsSince(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string LoadAverage()
{
    std::istringstream in(ReadText("/proc/loadavg"));
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// ---- the simulator's logs --------------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

// One frame a line, "05 04 0A"; the sent log adds "@NS", when its last byte was through the
// line (CLOCK_MONOTONIC).
struct LogLine {
    Bytes bytes;
    std::int64_t throughNs = 0;
};

std::vector<LogLine> ReadHexLines(const std::string& path)
{
    std::vector<LogLine> frames;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        LogLine frame;
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            if (word.starts_with('@'))
                frame.throughNs = std::stoll(word.substr(1));
            else
                frame.bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::size_t BytesFrom(const std::vector<LogLine>& frames, std::size_t first)
{
    std::size_t n = 0;
    for (std::size_t i = first; i < frames.size(); ++i) n += frames[i].bytes.size();
    return n;
}

// The data bytes of a response as it travelled (escaped, with its line feed).
Bytes Unescape(const Bytes& wire)
{
    Bytes data;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        if (wire[i] == kLineFeed) break;
        if (wire[i] == kEscape && i + 1 < wire.size())
            data.push_back(static_cast<std::uint8_t>(wire[++i] - 1));
        else
            data.push_back(wire[i]);
    }
    return data;
}

struct SimLogs {
    std::string requests;
    std::string sent;
    std::size_t requestMark = 0;
    std::size_t sentMark = 0;

    void Mark()
    {
        requestMark = ReadHexLines(requests).size();
        sentMark = ReadHexLines(sent).size();
    }
    // Bytes on the line since Mark: the requests as the tool wrote them, the answers as the
    // simulator sent them (escapes and terminators included).
    std::size_t BytesSinceMark() const
    {
        return BytesFrom(ReadHexLines(requests), requestMark) + BytesFrom(ReadHexLines(sent), sentMark);
    }
};

// ---- in-process program: the real panels, the real link --------------------------------

// The program's callbacks with the timer tick wrapped, so that the bench sees every tick end.
std::vector<CallbackBinding> gCallbacks;

struct LogWatch {
    std::string text;
    bool armed = false;
    std::optional<Clock::time_point> seenAt;
};
LogWatch gWatch;

bool gCountingRecords = false;
std::set<unsigned> gShownRecords;

// Frames at the end of their handling, while the bench times them.
struct HandledFrame {
    std::uint8_t code;
    std::uint32_t record;  // test data: the record number
    std::int64_t endNs;    // CLOCK_MONOTONIC
};
bool gTimingFrames = false;
std::vector<HandledFrame> gHandled;

bool LogContains(std::string_view text)
{
    int count = 0;
    GetNumTextBoxLines(apData_pmain, MAIN_MESSAGE_LOG, &count);
    for (int i = 0; i < count; ++i) {
        std::string line;
        GetTextBoxLine(apData_pmain, MAIN_MESSAGE_LOG, i, line);
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// The test record now on the Diagnostics panel: DIAG_WORD8 shows the low 16 bits of the
// simulator's running record number.
std::optional<unsigned> ShownRecord()
{
    std::string text;
    if (GetCtrlVal(apData_pdiag, DIAG_WORD8, text) < 0 || text.empty()) return std::nullopt;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 10);
    if (*end != '\0') return std::nullopt;
    return static_cast<unsigned>(v);
}

// The record number of the test record just handled (the dispatcher holds it in host order).
std::uint32_t HandledRecordNumber()
{
    std::uint32_t number = 0;
    std::memcpy(&number, APP_COM_PRINT + kRecordNumberOffset, sizeof number);
    return number;
}

// Called by the dispatcher after each frame's handler: a conversation ends with the handling
// of the frame that logs its closing line, whenever that runs.
void OnFrameHandled(std::uint8_t code)
{
    const std::int64_t endNs = MonotonicNs();
    if (gTimingFrames) gHandled.push_back({code, code == kTestDataCode ? HandledRecordNumber() : 0, endNs});
    if (gWatch.armed && LogContains(gWatch.text)) {
        gWatch.seenAt = Clock::now();
        gWatch.armed = false;
    }
}

// The tick stays a place where a line can be logged (a lost port, a missing answer).
int BenchTimer(int panel, int control, int event, void* data, int e1, int e2)
{
    const int rc = onTimer(panel, control, event, data, e1, e2);
    if (event != EVENT_TIMER_TICK) return rc;
    if (gWatch.armed && LogContains(gWatch.text)) {
        gWatch.seenAt = Clock::now();
        gWatch.armed = false;
    }
    if (gCountingRecords)
        if (const auto shown = ShownRecord()) gShownRecords.insert(*shown);
    return rc;
}

bool StartPanels(std::string& why)
{
    for (const CallbackBinding& b : KestaCallbacks())
        gCallbacks.push_back(std::string_view(b.name) == "onTimer" ? CallbackBinding{b.name, BenchTimer} : b);
    RegisterCallbacks(gCallbacks);
    apData_pmain = LoadPanel(0, kPanelResourceFile, PANEL_MAIN);
    apData_pabout = LoadPanel(0, kPanelResourceFile, PANEL_ABOUT);
    apData_pdiag = LoadPanel(0, kPanelResourceFile, PANEL_DIAG);
    if (apData_pmain < 0 || apData_pabout < 0 || apData_pdiag < 0) {
        why = GetLoadPanelError();
        return false;
    }
    // The start-up of the program, without the default settings file and the greeting.
    KestaService_PaceTimer();
    CAM_Init();
    CMB_Init();
    fUTI_SetObj2Table();
    fPRO_SetProgramming(0);
    apData_bCheckPort = 0;
    DisplayPanel(apData_pmain);
    MSG_SetHandledObserver(OnFrameHandled);
    return true;
}

bool RunUntil(const auto& done, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        ProcessEventsFor(5);
    }
    return true;
}

int ControlNamed(std::string_view name, int& panel)
{
    int control = 0;
    if (FindCtrlByName(name, &panel, &control) < 0) return -1;
    return control;
}

struct Conversation {
    const char* name;
    int control;
    const char* logText;
};
constexpr Conversation kConversations[] = {
    {"connect", MAIN_CONNECT_BUTTON, "Open COM"},
    {"read", MAIN_ONLINE_1, "Get configure OK"},
    {"write", MAIN_ONLINE_2, "Written and verified"},
    {"verify", MAIN_ONLINE_3, "Verify OK"},
};

struct ConversationRun {
    double latencyMs;
    std::size_t bytes;
    std::vector<double> dispatchGapsMs;
};

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Starts timing the frames the dispatcher hands over; returns the sent log's mark.
std::size_t StartTimingFrames(const SimLogs& logs)
{
    const std::size_t mark = ReadHexLines(logs.sent).size();
    gHandled.clear();
    gTimingFrames = true;
    return mark;
}

// Stops timing frames. For each frame handled since StartTimingFrames, the time from its
// last byte on the line (the sent log) to the end of its handling, in ms. Frames handled
// are matched in order to the frames sent since mark: by their code, test records also by
// their number; a frame that was on its way before the mark matches none and is left out.
std::vector<double> StopTimingFrames(const SimLogs& logs, std::size_t mark)
{
    gTimingFrames = false;
    const std::vector<LogLine> sent = ReadHexLines(logs.sent);
    std::vector<Bytes> frames;
    for (std::size_t i = mark; i < sent.size(); ++i) frames.push_back(Unescape(sent[i].bytes));
    std::vector<double> gaps;
    std::size_t next = 0;
    for (const HandledFrame& h : gHandled) {
        for (std::size_t j = next; j < frames.size(); ++j) {
            const Bytes& f = frames[j];
            if (f.empty() || f[0] != h.code) continue;
            if (h.code == kTestDataCode &&
                (f.size() < kRecordNumberOffset + 4 || BigEndian32(f.data() + kRecordNumberOffset) != h.record))
                continue;
            gaps.push_back(static_cast<double>(h.endNs - sent[mark + j].throughNs) / 1e6);
            next = j + 1;
            break;
        }
    }
    return gaps;
}

void Disconnect()
{
    if (RS232Data.isOpen) CommitCtrl(apData_pmain, MAIN_CONNECT_BUTTON);
    ProcessEventsFor(kSettleMs);
}

// One conversation: from the commit of its button to the end of the timer tick that logs
// its closing line.
std::optional<ConversationRun> RunConversation(const Conversation& c, SimLogs& logs, std::string& why)
{
    if (c.control == MAIN_CONNECT_BUTTON) Disconnect();
    ResetTextBox(apData_pmain, MAIN_MESSAGE_LOG, "");
    ProcessEventsFor(kSettleMs);
    // The write's review is answered at once: the operator's reading time is not the tool's.
    PopupAnswerer answerer;
    answerer.confirm = [](std::string_view, std::string_view, bool) { return true; };
    SetPopupAnswerer(answerer);
    logs.Mark();
    const std::size_t timingMark = StartTimingFrames(logs);
    gWatch = {c.logText, true, std::nullopt};
    const Clock::time_point start = Clock::now();
    CommitCtrl(apData_pmain, c.control);
    const bool done = RunUntil([] { return gWatch.seenAt.has_value(); }, kAnswerLimit);
    gWatch.armed = false;
    if (!done) {
        ClearPopupAnswerer();
        gTimingFrames = false;
        std::string newest;
        GetTextBoxLine(apData_pmain, MAIN_MESSAGE_LOG, 0, newest);
        why = std::string(c.name) + ": no \"" + c.logText + "\" in the log" +
              (newest.empty() ? std::string() : " (newest line: " + newest + ")");
        return std::nullopt;
    }
    ProcessEventsFor(kSettleMs);
    ClearPopupAnswerer();
    return ConversationRun{MsSince(start, *gWatch.seenAt), logs.BytesSinceMark(), StopTimingFrames(logs, timingMark)};
}

// Test records the simulator sent whose numbers' low 16 bits (what DIAG_WORD8 shows) lie
// from first to last.
std::size_t RecordsSent(const SimLogs& logs, unsigned first, unsigned last)
{
    std::size_t sent = 0;
    for (const LogLine& wire : ReadHexLines(logs.sent)) {
        const Bytes frame = Unescape(wire.bytes);
        if (frame.size() < kRecordNumberOffset + 4 || frame[0] != kTestDataCode) continue;
        // The record number is a big-endian u32.
        const unsigned number = (frame[kRecordNumberOffset + 2] << 8) | frame[kRecordNumberOffset + 3];
        if (number >= first && number <= last) ++sent;
    }
    return sent;
}

struct StreamRun {
    std::size_t shown;
    std::size_t sent;
    std::vector<double> dispatchGapsMs;
};

// Records shown while the simulator streams, against the records it sent between the first
// and the last one shown.
std::optional<StreamRun> RunStream(int seconds, SimLogs& logs, std::string& why)
{
    int diagPanel = 0;
    const int start = ControlNamed("DIAG_BTN_START", diagPanel);
    const int close = ControlNamed("DIAG_BTN_CLOSE", diagPanel);
    if (start < 0 || close < 0) {
        why = "the Diagnostics panel has no Start or Close button";
        return std::nullopt;
    }
    CommitCtrl(apData_pmain, MAIN_ONLINE_4);
    CommitCtrl(diagPanel, start);
    if (!RunUntil([] { return ShownRecord().has_value(); }, kAnswerLimit)) {
        CommitCtrl(diagPanel, close);
        why = "test data: no record reached the Diagnostics panel";
        return std::nullopt;
    }
    gShownRecords.clear();
    gCountingRecords = true;
    const std::size_t timingMark = StartTimingFrames(logs);
    ProcessEventsFor(seconds * 1000);
    gCountingRecords = false;
    std::vector<double> gaps = StopTimingFrames(logs, timingMark);
    CommitCtrl(diagPanel, close);
    ProcessEventsFor(kSettleMs);
    if (gShownRecords.empty()) {
        why = "test data: no record counted";
        return std::nullopt;
    }
    return StreamRun{gShownRecords.size(), RecordsSent(logs, *gShownRecords.begin(), *gShownRecords.rbegin()),
                     std::move(gaps)};
}

struct ChartRun {
    bool chartVisible;
    std::size_t recorded;
    std::size_t charted;
    std::size_t sent;
    double cpuPercent;  // of one core, the whole process
};

double ProcessCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// The low 16 bits of every record number in a recording (its Word 8 column), in file order.
std::vector<unsigned> RecordedNumbers(const std::filesystem::path& csv)
{
    std::vector<unsigned> numbers;
    std::istringstream in(ReadText(csv));
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 4 && std::getline(fields, field, ','); ++i) {
        }
        numbers.push_back(static_cast<unsigned>(std::strtoul(field.c_str(), nullptr, 10)));
    }
    return numbers;
}

// The stream at the wire's limit with the Diagnostics panel open and recording on, the chart
// shown or hidden: records in the file and on the chart against the records sent from the
// first recorded to the last, and the process's CPU from the first record to the close.
std::optional<ChartRun> RunChart(int seconds, bool chartVisible, const SimLogs& logs, const std::filesystem::path& csv,
                                 std::string& why)
{
    int diagPanel = 0;
    const int start = ControlNamed("DIAG_BTN_START", diagPanel);
    const int close = ControlNamed("DIAG_BTN_CLOSE", diagPanel);
    CommitCtrl(apData_pmain, MAIN_ONLINE_4);
    SetCtrlAttribute(apData_pdiag, DIAG_CHART, ATTR_VISIBLE, chartVisible ? 1 : 0);
    std::filesystem::remove(csv);
    SetPopupAnswerer(
        {nullptr, [&](std::string_view, bool) { return std::vector<std::string>{csv.string()}; }, nullptr, nullptr});
    CommitCtrl(apData_pdiag, DIAG_RECORD);
    ClearPopupAnswerer();
    CommitCtrl(diagPanel, start);
    const auto points = [] {
        ChartState state;
        GetChartState(apData_pdiag, DIAG_CHART, state);
        return state.series.empty() ? 0 : state.series[0].points;
    };
    if (!RunUntil([&] { return points() > 0; }, kAnswerLimit)) {
        CommitCtrl(diagPanel, close);
        why = "chart: no record reached the chart";
        return std::nullopt;
    }
    const double cpu0 = ProcessCpuMs();
    const Clock::time_point t0 = Clock::now();
    ProcessEventsFor(seconds * 1000);
    CommitCtrl(diagPanel, close);  // ends the recording too
    const double cpuMs = ProcessCpuMs() - cpu0;
    const double wallMs = MsSince(t0, Clock::now());
    SetCtrlAttribute(apData_pdiag, DIAG_CHART, ATTR_VISIBLE, 1);
    ProcessEventsFor(kSettleMs);

    const std::vector<unsigned> recorded = RecordedNumbers(csv);
    if (recorded.empty()) {
        why = "chart: nothing was recorded to " + csv.string();
        return std::nullopt;
    }
    return ChartRun{chartVisible, recorded.size(), static_cast<std::size_t>(points()),
                    RecordsSent(logs, recorded.front(), recorded.back()), cpuMs / wallMs * 100.0};
}

// ---- child processes: the real program and the minimal one ------------------------------

struct Child {
    pid_t pid = -1;
    Clock::time_point started;
    std::int64_t startedNs = 0;
};

struct ChildEnd {
    bool exited = false;
    int status = -1;
    long maxRssKb = 0;
};

// Starts program in cwd with the environment plus extra, its output into files in cwd.
Child Spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& extra,
            const std::filesystem::path& cwd, const std::string& tag)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const auto name = entry.substr(0, entry.find('=') + 1);
        const bool replaced =
            std::any_of(extra.begin(), extra.end(), [&](const std::string& x) { return x.starts_with(name); });
        if (!replaced) env.emplace_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<std::string> argvStore{program};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string dir = cwd.string();
    const std::string out = (cwd / (tag + ".out")).string();
    const std::string err = (cwd / (tag + ".err")).string();

    Child child;
    child.startedNs = MonotonicNs();
    child.started = Clock::now();
    child.pid = fork();
    if (child.pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o >= 0) dup2(o, STDOUT_FILENO);
        if (e >= 0) dup2(e, STDERR_FILENO);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

ChildEnd WaitChild(const Child& child)
{
    ChildEnd end;
    if (child.pid <= 0) return end;
    const auto deadline = Clock::now() + kChildLimit;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t got = wait4(child.pid, &status, WNOHANG, &usage);
        if (got == child.pid) break;
        if (got < 0) return end;
        if (Clock::now() > deadline) kill(child.pid, SIGKILL);
        std::this_thread::sleep_for(kChildPoll);
    }
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : -1;
    end.maxRssKb = usage.ru_maxrss;
    return end;
}

// CPU time of every thread of a running process, in ns.
std::optional<double> CpuNs(pid_t pid)
{
    std::error_code ec;
    double total = 0;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::istringstream in(ReadText(task.path() / "schedstat"));
        double ns = 0;
        if (in >> ns) {
            total += ns;
            any = true;
        }
    }
    if (ec || !any) return std::nullopt;
    return total;
}

bool WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// The minimal program shows one window of the main panel's size, so that what the two
// programs pay for a window (its backing store, its first paint) is alike and the figures
// show what KestaService adds.
struct WindowSize {
    int width = 0;
    int height = 0;
};
WindowSize gMainPanelSize;
// The main panel's controls as stock Qt widgets, for the second reference (see minimal_qt.cpp).
std::string gMainPanelWidgets;
std::size_t gMainPanelWidgetCount = 0;

// One line of the widget list: KIND X Y WIDTH HEIGHT TEXT.
void AddWidgetLine(std::string& list, std::string_view kind, const ResourceRect& r, std::string_view text)
{
    list += std::string(kind) + " " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) +
            " " + std::to_string(r.height) + " " + std::string(text) + "\n";
    ++gMainPanelWidgetCount;
}

// The stock widget a control kind is shown with, and whether its label is a widget of its own.
struct StockWidget {
    CtrlKind kind;
    std::string_view widget;
    bool ownLabel;
};
constexpr StockWidget kStockWidgets[] = {
    {CtrlKind::Text, "edit", true},       {CtrlKind::Numeric, "spin", true},   {CtrlKind::Switch, "check", false},
    {CtrlKind::Ring, "combo", true},      {CtrlKind::Indicator, "lamp", true}, {CtrlKind::List, "list", true},
    {CtrlKind::TextBox, "textbox", true}, {CtrlKind::Tab, "tab", false},       {CtrlKind::Canvas, "canvas", true},
    {CtrlKind::Button, "button", false},  {CtrlKind::Chart, "canvas", true},
};

void AddStockWidgets(std::string& list, const std::vector<ResourceGroup>& groups,
                     const std::vector<ResourceControl>& controls, int dx, int dy)
{
    constexpr int kLabelHeight = 16;
    const auto moved = [&](ResourceRect r) { return ResourceRect{r.x + dx, r.y + dy, r.width, r.height}; };
    for (const ResourceGroup& g : groups)
        AddWidgetLine(list, "label", moved({g.rect.x, g.rect.y, g.rect.width, kLabelHeight}), g.label);
    for (const ResourceControl& c : controls) {
        const auto stock = std::find_if(std::begin(kStockWidgets), std::end(kStockWidgets),
                                        [&](const StockWidget& w) { return w.kind == c.kind; });
        if (stock == std::end(kStockWidgets)) continue;  // a timer shows nothing
        std::string text = c.label;
        if (c.kind == CtrlKind::Ring) {
            text.clear();
            for (const ResourceItem& item : c.items) text += (text.empty() ? "" : "|") + item.label;
        } else if (c.kind == CtrlKind::Tab) {
            text.clear();
            for (const ResourcePage& page : c.pages) text += (text.empty() ? "" : "|") + page.label;
        }
        AddWidgetLine(list, stock->widget, moved(c.rect), stock->ownLabel ? "" : text);
        if (stock->ownLabel && !c.label.empty())
            AddWidgetLine(list, "label", moved({c.rect.x, c.rect.y - kLabelHeight, c.rect.width, kLabelHeight}),
                          c.label);
        for (const ResourcePage& page : c.pages)
            AddStockWidgets(list, page.groups, page.controls, dx + c.rect.x, dy + c.rect.y + 24);
    }
}

bool ReadMainPanel(std::string& why)
{
    std::string dir;
    GetProjectDir(dir);
    ResourcePanel main;
    if (ParseResource(ReadText(std::filesystem::path(dir) / kPanelResourceFile), PANEL_MAIN, KestaCallbacks(), main,
                      why) < 0)
        return false;
    gMainPanelSize = {main.width, main.height};
    AddStockWidgets(gMainPanelWidgets, main.groups, main.controls, 0, 0);
    return true;
}

std::vector<std::string> MinimalArgs(int runMs)
{
    return {std::to_string(runMs), std::to_string(gMainPanelSize.width), std::to_string(gMainPanelSize.height)};
}

struct StartupRun {
    double kestaMs;
    double minimalMs;
    double widgetsMs;  // the minimal program with the main panel's widgets
    long minimalRssKb;
    long widgetsRssKb;
};

struct FirstTick {
    double ms;
    long maxRssKb;
};

// From fork to the first tick of the window's timer after the window is shown, as the
// preloaded probe reports it.
std::optional<FirstTick> TimeToFirstTick(const std::string& program, const std::vector<std::string>& args,
                                         const std::filesystem::path& dir, const std::string& tag, std::string& why)
{
    const auto probeOut = dir / (tag + ".tick");
    std::filesystem::remove(probeOut);
    const Child child =
        Spawn(program, args, {std::string("LD_PRELOAD=") + KESTA_PROBE_PATH, "KESTA_PROBE_OUT=" + probeOut.string()},
              dir, tag);
    const ChildEnd end = WaitChild(child);
    const std::string tick = ReadText(probeOut);
    if (!end.exited || end.status != 0 || tick.empty()) {
        why = "start-up: " + tag + " ended with status " + std::to_string(end.status) +
              (tick.empty() ? " and no timer tick" : "") + " (see " + (dir / (tag + ".err")).string() + ")";
        return std::nullopt;
    }
    return FirstTick{(std::stoll(tick) - child.startedNs) / 1e6, end.maxRssKb};
}

std::optional<StartupRun> RunStartup(const std::filesystem::path& dir, std::string& why)
{
    const auto script = dir / "startup.txt";
    WriteText(script, "wait " + std::to_string(kStartupScriptWaitMs) + "\n");
    const auto minimal =
        TimeToFirstTick(KESTA_MINIMAL_PATH, MinimalArgs(kStartupScriptWaitMs), dir, "minimal-startup", why);
    if (!minimal) return std::nullopt;
    const auto kesta = TimeToFirstTick(KESTA_PROGRAM_PATH, {"--script", script.string()}, dir, "kesta-startup", why);
    if (!kesta) return std::nullopt;
    const auto widgetList = dir / "main-panel-widgets.txt";
    WriteText(widgetList, gMainPanelWidgets);
    std::vector<std::string> widgetArgs = MinimalArgs(kStartupScriptWaitMs);
    widgetArgs.push_back(widgetList.string());
    const auto widgets = TimeToFirstTick(KESTA_MINIMAL_PATH, widgetArgs, dir, "widgets-startup", why);
    if (!widgets) return std::nullopt;
    return StartupRun{kesta->ms, minimal->ms, widgets->ms, minimal->maxRssKb, widgets->maxRssKb};
}

struct IdleRun {
    double kestaCpuPercent;
    double minimalCpuPercent;
    long kestaRssKb;
    long minimalRssKb;
};

// KestaService connected to the simulator and left alone, and the minimal program, side by
// side: CPU over the same window of idleSeconds, peak resident memory of each whole run.
// The connection shows in the simulator's request log, so the program under measurement
// does nothing extra to announce it (a script's dump would raise its peak memory).
std::optional<IdleRun> RunIdle(int idleSeconds, const SimProcess& sim, const std::filesystem::path& dir,
                               std::string& why)
{
    // The connect conversation: the version request, then the configuration request.
    constexpr std::size_t kConnectRequests = 2;
    const std::size_t requestsBefore = ReadHexLines(sim.requestLog).size();
    const int idleMs = idleSeconds * 1000;
    const auto script = dir / "idle.txt";
    WriteText(script, "set MAIN_COM_PORT 1\n"
                      "commit MAIN_CONNECT_BUTTON\n"
                      "wait-log Open COM\n"
                      "wait " +
                          std::to_string(idleMs + 1000) + "\n");
    const std::vector<std::string> env = {"KESTA_COM1=" + sim.link};
    const Child minimal = Spawn(KESTA_MINIMAL_PATH, MinimalArgs(idleMs + 6000), env, dir, "minimal-idle");
    const Child kesta = Spawn(KESTA_PROGRAM_PATH, {"--script", script.string()}, env, dir, "kesta-idle");

    const auto deadline = Clock::now() + kAnswerLimit + 5s;
    const auto asked = [&] { return ReadHexLines(sim.requestLog).size() >= requestsBefore + kConnectRequests; };
    while (!asked() && Clock::now() < deadline) std::this_thread::sleep_for(kChildPoll);
    const bool connected = asked();
    std::optional<double> k0, m0, k1, m1;
    double windowMs = 0;
    if (connected) {
        std::this_thread::sleep_until(std::max(Clock::now() + kIdleLead, minimal.started + kMinimalWarmUp));
        const auto from = Clock::now();
        k0 = CpuNs(kesta.pid);
        m0 = CpuNs(minimal.pid);
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        k1 = CpuNs(kesta.pid);
        m1 = CpuNs(minimal.pid);
        windowMs = MsSince(from, Clock::now());
    }
    const ChildEnd kestaEnd = WaitChild(kesta);
    const ChildEnd minimalEnd = WaitChild(minimal);
    if (!connected || !k0 || !k1 || !m0 || !m1) {
        why = std::string("idle: ") + (connected ? "a program ended before the window closed" : "no connection") +
              " (see " + dir.string() + ")";
        return std::nullopt;
    }
    if (kestaEnd.status != 0 || minimalEnd.status != 0) {
        why = "idle: KestaService ended with " + std::to_string(kestaEnd.status) + ", the minimal program with " +
              std::to_string(minimalEnd.status);
        return std::nullopt;
    }
    const auto percent = [&](double ns0, double ns1) { return (ns1 - ns0) / 1e6 / windowMs * 100.0; };
    return IdleRun{percent(*k0, *k1), percent(*m0, *m1), kestaEnd.maxRssKb, minimalEnd.maxRssKb};
}

// ---- the table ---------------------------------------------------------------------------

struct Row {
    std::string measure, kesta, reference, ratio, target;
    bool met;
    bool counted = true;  // false: shown beside the targets to explain them, not one of them
};

std::string Fixed(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

void PrintTable(const std::vector<Row>& rows)
{
    std::printf("| measure | KestaService | reference | ratio | target | |\n");
    std::printf("|---|---|---|---|---|---|\n");
    int met = 0;
    int counted = 0;
    for (const Row& r : rows) {
        std::printf("| %s | %s | %s | %s | %s | %s |\n", r.measure.c_str(), r.kesta.c_str(), r.reference.c_str(),
                    r.ratio.c_str(), r.target.c_str(),
                    !r.counted ? "-"
                    : r.met    ? "met"
                               : "MISSED");
        if (!r.counted) continue;
        ++counted;
        met += r.met ? 1 : 0;
    }
    std::printf("targets: %d met, %d missed\n", met, counted - met);
}

Row FailedRow(const std::string& measure, const std::string& target, const std::string& why)
{
    return {measure, "failed", why, "-", target, false};
}

// What the runs gathered, every run's figures side by side.
struct Results {
    std::vector<std::vector<ConversationRun>> conversations =
        std::vector<std::vector<ConversationRun>>(std::size(kConversations));
    std::vector<StreamRun> streams;
    std::vector<StartupRun> startups;
    std::vector<IdleRun> idles;
    std::vector<ChartRun> charts;
    std::vector<std::string> problems;
};

template <class Run, class F>
double MedianOf(const std::vector<Run>& runs, F&& figure)
{
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(figure(r));
    return Median(v);
}

Row ConversationRow(const Conversation& c, const std::vector<ConversationRun>& runs)
{
    const std::string measure = std::string(c.name) + ": commit to \"" + c.logText + "\"";
    const std::string target = "<= " + Fixed(kWireFactor, 2) + " x wire + " + Fixed(kWireSlackMs, 0) + " ms";
    if (runs.empty()) return FailedRow(measure, target, "no run completed");
    const auto wire = [](const ConversationRun& r) { return static_cast<double>(r.bytes) * kByteWireMs; };
    const double latency = MedianOf(runs, [](const ConversationRun& r) { return r.latencyMs; });
    const double limit = kWireFactor * MedianOf(runs, wire) + kWireSlackMs;
    return {measure,
            Fixed(latency, 1) + " ms",
            "wire " + Fixed(MedianOf(runs, wire), 1) + " ms (" +
                Fixed(MedianOf(runs, [](const ConversationRun& r) { return double(r.bytes); }), 0) + " bytes)",
            Fixed(MedianOf(runs, [&](const ConversationRun& r) { return r.latencyMs / wire(r); }), 2),
            target + " = " + Fixed(limit, 1) + " ms",
            latency <= limit};
}

Row StreamRow(const std::vector<StreamRun>& runs)
{
    const std::string measure = "test data at " + std::to_string(kStreamRate) + " records/s";
    const std::string target = ">= 95 % shown";
    if (runs.empty()) return FailedRow(measure, target, "no run completed");
    std::size_t shown = 0, sent = 0;
    for (const StreamRun& r : runs) {
        shown += r.shown;
        sent += r.sent;
    }
    const double percent = MedianOf(runs, [](const StreamRun& r) { return 100.0 * double(r.shown) / double(r.sent); });
    return {measure,        std::to_string(shown) + " of " + std::to_string(sent) + " shown",
            "records sent", Fixed(percent, 1) + " %",
            target,         percent >= kMinShownPercent};
}

// Every frame timed in the conversations and the test-data stream.
Row DispatchRow(const Results& results)
{
    const std::string measure = "dispatch: last byte on the line to the end of its handling";
    const std::string target =
        "median <= " + Fixed(kMaxDispatchMedianMs, 0) + " ms, max <= " + Fixed(kMaxDispatchMs, 0) + " ms";
    std::vector<double> gaps;
    for (const auto& runs : results.conversations)
        for (const ConversationRun& r : runs) gaps.insert(gaps.end(), r.dispatchGapsMs.begin(), r.dispatchGapsMs.end());
    for (const StreamRun& r : results.streams)
        gaps.insert(gaps.end(), r.dispatchGapsMs.begin(), r.dispatchGapsMs.end());
    if (gaps.empty()) return FailedRow(measure, target, "no frame timed");
    const double median = Median(gaps);
    const double longest = *std::max_element(gaps.begin(), gaps.end());
    std::sort(gaps.begin(), gaps.end());
    const double p99 = gaps[gaps.size() * 99 / 100];
    return {measure,
            "median " + Fixed(median, 2) + " ms, max " + Fixed(longest, 2) + " ms",
            std::to_string(gaps.size()) + " frames, 99 % within " + Fixed(p99, 2) + " ms",
            "-",
            target,
            median <= kMaxDispatchMedianMs && longest <= kMaxDispatchMs};
}

Row StartupRow(const std::vector<StartupRun>& runs)
{
    const std::string measure = "start-up: to the first timer tick";
    const std::string target = "<= " + Fixed(kMaxStartupRatio, 2) + " x minimal Qt";
    if (runs.empty()) return FailedRow(measure, target, "no run completed");
    const double ratio = MedianOf(runs, [](const StartupRun& r) { return r.kestaMs / r.minimalMs; });
    return {measure,
            Fixed(MedianOf(runs, [](const StartupRun& r) { return r.kestaMs; }), 1) + " ms",
            "minimal Qt " + Fixed(MedianOf(runs, [](const StartupRun& r) { return r.minimalMs; }), 1) + " ms",
            Fixed(ratio, 2),
            target,
            ratio <= kMaxStartupRatio};
}

// What Qt alone takes to show the main panel's controls: the floor under the start-up and
// memory figures, printed beside them and not a target.
std::vector<Row> WidgetFloorRows(const std::vector<StartupRun>& runs)
{
    if (runs.empty()) return {};
    constexpr double kKbPerMb = 1024.0;
    const std::string widgets = "plain Qt with the main panel's " + std::to_string(gMainPanelWidgetCount) + " widgets";
    return {
        {"start-up: " + widgets, Fixed(MedianOf(runs, [](const StartupRun& r) { return r.widgetsMs; }), 1) + " ms",
         "minimal Qt " + Fixed(MedianOf(runs, [](const StartupRun& r) { return r.minimalMs; }), 1) + " ms",
         Fixed(MedianOf(runs, [](const StartupRun& r) { return r.widgetsMs / r.minimalMs; }), 2),
         "- (the floor under start-up)", true, false},
        {"peak memory: " + widgets,
         Fixed(MedianOf(runs, [](const StartupRun& r) { return r.widgetsRssKb / kKbPerMb; }), 1) + " MB",
         "minimal Qt " + Fixed(MedianOf(runs, [](const StartupRun& r) { return r.minimalRssKb / kKbPerMb; }), 1) +
             " MB",
         Fixed(MedianOf(runs, [](const StartupRun& r) { return double(r.widgetsRssKb) / double(r.minimalRssKb); }), 2),
         "- (the floor under memory)", true, false}};
}

Row IdleCpuRow(const std::vector<IdleRun>& runs, int idleSeconds)
{
    const std::string measure = "idle CPU: connected, " + std::to_string(idleSeconds) + " s";
    const std::string target = "<= " + Fixed(kMaxIdleCpuPercent, 1) + " % of a core";
    if (runs.empty()) return FailedRow(measure, target, "no run completed");
    const double percent = MedianOf(runs, [](const IdleRun& r) { return r.kestaCpuPercent; });
    return {measure,
            Fixed(percent, 2) + " % of a core",
            "minimal Qt " + Fixed(MedianOf(runs, [](const IdleRun& r) { return r.minimalCpuPercent; }), 2) + " %",
            "-",
            target,
            percent <= kMaxIdleCpuPercent};
}

Row MemoryRow(const std::vector<IdleRun>& runs)
{
    const std::string measure = "peak memory (resident)";
    const std::string target = "<= " + Fixed(kMaxMemoryRatio, 2) + " x minimal Qt";
    if (runs.empty()) return FailedRow(measure, target, "no run completed");
    constexpr double kKbPerMb = 1024.0;
    const double ratio = MedianOf(runs, [](const IdleRun& r) { return double(r.kestaRssKb) / double(r.minimalRssKb); });
    return {
        measure,
        Fixed(MedianOf(runs, [](const IdleRun& r) { return r.kestaRssKb / kKbPerMb; }), 1) + " MB",
        "minimal Qt " + Fixed(MedianOf(runs, [](const IdleRun& r) { return r.minimalRssKb / kKbPerMb; }), 1) + " MB",
        Fixed(ratio, 2),
        target,
        ratio <= kMaxMemoryRatio};
}

std::vector<Row> ChartRows(const std::vector<ChartRun>& runs, int seconds)
{
    const std::string stream =
        "chart at " + std::to_string(kChartRate) + " records/s, " + std::to_string(seconds) + " s";
    std::vector<ChartRun> shown, hidden;
    for (const ChartRun& r : runs) (r.chartVisible ? shown : hidden).push_back(r);
    if (shown.empty() || hidden.empty())
        return {FailedRow(stream + ": recorded", "100 %", "no run completed"),
                FailedRow(stream + ": charted", "100 %", "no run completed"),
                FailedRow(stream + ": CPU", "<= 8 % of a core", "no run completed")};
    std::vector<Row> rows;
    const auto share = [&](const char* what, std::size_t ChartRun::*count, const char* where) {
        std::size_t got = 0, sent = 0;
        for (const ChartRun& r : shown) {
            got += r.*count;
            sent += r.sent;
        }
        const double percent =
            MedianOf(shown, [&](const ChartRun& r) { return 100.0 * double(r.*count) / double(r.sent); });
        rows.push_back({stream + ": " + what, std::to_string(got) + " of " + std::to_string(sent) + " " + where,
                        "records sent", Fixed(percent, 1) + " %", "100 %", got == sent});
    };
    share("recorded", &ChartRun::recorded, "in the file");
    share("charted", &ChartRun::charted, "on the chart");
    const double withChart = MedianOf(shown, [](const ChartRun& r) { return r.cpuPercent; });
    const double without = MedianOf(hidden, [](const ChartRun& r) { return r.cpuPercent; });
    rows.push_back({stream + ": CPU, chart shown and recording", Fixed(withChart, 2) + " % of a core",
                    "chart hidden " + Fixed(without, 2) + " %", Fixed(withChart / without, 2),
                    "<= 8 % of a core (goal <= 1.5 x hidden)", withChart <= kMaxChartCpuPercent});
    return rows;
}

std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options o;
    constexpr const char* kUsage =
        "usage: kesta-bench [--runs N] [--idle-seconds S] [--stream-seconds S] [--chart-seconds S] [--parts LIST]\n";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--parts" && i + 1 < argc) {
            std::istringstream list(argv[++i]);
            for (std::string part; std::getline(list, part, ',');) {
                if (std::find(std::begin(kParts), std::end(kParts), part) == std::end(kParts)) {
                    std::fprintf(stderr, "kesta-bench: no part \"%s\" (startup, idle, conversations, stream, chart)\n",
                                 part.c_str());
                    return std::nullopt;
                }
                o.parts.insert(part);
            }
            continue;
        }
        int* field = arg == "--runs"             ? &o.runs
                     : arg == "--idle-seconds"   ? &o.idleSeconds
                     : arg == "--stream-seconds" ? &o.streamSeconds
                     : arg == "--chart-seconds"  ? &o.chartSeconds
                                                 : nullptr;
        if (!field || i + 1 >= argc || (*field = std::atoi(argv[++i])) < 1) {
            std::fprintf(stderr, "%s", kUsage);
            return std::nullopt;
        }
    }
    if (o.runs < kMinRuns) {
        std::fprintf(stderr, "kesta-bench: every figure is a median of at least %d runs\n", kMinRuns);
        return std::nullopt;
    }
    return o;
}

// The child programs, run while this process has no panels and no timer of its own.
bool RunChildParts(const Options& o, const std::filesystem::path& workDir, Results& results)
{
    SimProcess sim;
    if (!sim.Start()) return false;
    for (int run = 0; run < kStartupRunsPerRun * o.runs && o.Runs("startup"); ++run) {
        std::string why;
        if (const auto r = RunStartup(workDir, why))
            results.startups.push_back(*r);
        else
            results.problems.push_back(why);
    }
    for (int run = 0; run < o.runs && o.Runs("idle"); ++run) {
        std::string why;
        if (const auto r = RunIdle(o.idleSeconds, sim, workDir, why))
            results.idles.push_back(*r);
        else
            results.problems.push_back(why);
    }
    return true;
}

// The chart at the wire's limit, against its own simulator: shown and hidden runs alternate so
// that both meet the same load of the machine.
void RunChartParts(const Options& o, Results& results)
{
    SimProcess sim;
    const std::string sentLog = sim.dir.filePath("sent.log").toStdString();
    if (!sim.Start({"--pace", "--rate", QString::number(kChartRate), "--sent-log", QString::fromStdString(sentLog)})) {
        results.problems.push_back("chart: kesta-sim does not start");
        return;
    }
    setenv("KESTA_COM1", sim.link.c_str(), 1);
    SimLogs logs{sim.requestLog, sentLog};
    std::string why;
    if (!RunConversation(kConversations[0], logs, why)) {
        results.problems.push_back(why);
    } else {
        const auto csv = std::filesystem::path(sim.dir.path().toStdString()) / "chart.csv";
        for (int run = 0; run < 2 * o.runs; ++run) {
            if (const auto r = RunChart(o.chartSeconds, run % 2 == 0, logs, csv, why))
                results.charts.push_back(*r);
            else
                results.problems.push_back(why);
        }
    }
    Disconnect();
    unsetenv("KESTA_COM1");
}

// The conversations and the stream, through the real panels in this process.
bool RunInProcessParts(const Options& o, Results& results, std::string& why)
{
    if (!StartPanels(why)) return false;
    SimProcess sim;
    const std::string sentLog = sim.dir.filePath("sent.log").toStdString();
    if (!sim.Start({"--pace", "--rate", QString::number(kStreamRate), "--sent-log", QString::fromStdString(sentLog)})) {
        why = "kesta-sim does not start";
        return false;
    }
    setenv("KESTA_COM1", sim.link.c_str(), 1);
    SetCtrlVal(apData_pmain, MAIN_COM_PORT, 1);
    SimLogs logs{sim.requestLog, sentLog};
    // Every conversation after the connect runs needs the connection the last of them leaves.
    for (std::size_t c = 0; c < std::size(kConversations) && o.Runs("conversations"); ++c) {
        for (int run = 0; run < o.runs; ++run) {
            if (const auto r = RunConversation(kConversations[c], logs, why))
                results.conversations[c].push_back(*r);
            else
                results.problems.push_back(why);
        }
    }
    if (o.Runs("stream")) {
        if (!o.Runs("conversations") && !RunConversation(kConversations[0], logs, why)) results.problems.push_back(why);
        for (int run = 0; run < o.runs; ++run) {
            if (const auto r = RunStream(o.streamSeconds, logs, why))
                results.streams.push_back(*r);
            else
                results.problems.push_back(why);
        }
    }
    Disconnect();
    unsetenv("KESTA_COM1");
    if (o.Runs("chart")) RunChartParts(o, results);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) return 2;
    const Options& o = *options;
    const auto workDir = std::filesystem::temp_directory_path() / ("kesta-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(workDir);
    // Qt wants a private runtime directory and complains on stderr without one; this process
    // and every program it starts share this one.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const auto runtime = workDir / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    // Every configuration the programs read is backed up; those backups belong to the run.
    setenv("XDG_DATA_HOME", (workDir / "data").c_str(), 1);
    // Every Qt program here, this one included, draws offscreen on a screen of a workshop
    // laptop's size. Qt's own offscreen screen is 800 x 600, where KestaService opens its window
    // smaller than its panel (it fits the screen) while the minimal program keeps the panel's
    // size: the two would not pay for windows of one size.
    const auto screen = workDir / "screen.json";
    WriteText(screen, "{\"screens\": [{\"name\": \"laptop\", \"x\": 0, \"y\": 0, \"width\": " +
                          std::to_string(kScreenWidth) + ", \"height\": " + std::to_string(kScreenHeight) +
                          ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n");
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen.string()).c_str(), 1);
    if (InitCVIRTE(1, argv) == 0) return 1;  // the bench's own options are not for Qt

    const std::string loadBefore = LoadAverage();
    Results results;
    std::string why;
    if (!ReadMainPanel(why)) {
        std::fprintf(stderr, "kesta-bench: the panel resource: %s\n", why.c_str());
        return 1;
    }
    if (!RunChildParts(o, workDir, results)) {
        std::fprintf(stderr, "kesta-bench: kesta-sim does not start\n");
        return 1;
    }
    if ((o.Runs("conversations") || o.Runs("stream") || o.Runs("chart")) && !RunInProcessParts(o, results, why)) {
        std::fprintf(stderr, "kesta-bench: %s\n", why.c_str());
        return 1;
    }
    std::filesystem::remove_all(workDir);

    std::vector<Row> rows;
    for (std::size_t c = 0; c < std::size(kConversations) && o.Runs("conversations"); ++c)
        rows.push_back(ConversationRow(kConversations[c], results.conversations[c]));
    if (o.Runs("stream")) rows.push_back(StreamRow(results.streams));
    if (o.Runs("conversations") || o.Runs("stream")) rows.push_back(DispatchRow(results));
    if (o.Runs("chart"))
        for (Row& r : ChartRows(results.charts, o.chartSeconds)) rows.push_back(std::move(r));
    // Each floor row stands under the figure it explains.
    std::vector<Row> floors = o.Runs("startup") ? WidgetFloorRows(results.startups) : std::vector<Row>{};
    if (o.Runs("startup")) rows.push_back(StartupRow(results.startups));
    if (!floors.empty()) rows.push_back(floors.front());
    if (o.Runs("idle")) {
        rows.push_back(IdleCpuRow(results.idles, o.idleSeconds));
        rows.push_back(MemoryRow(results.idles));
    }
    if (!floors.empty()) rows.push_back(floors.back());

    std::printf("kesta-bench: median of %d runs each (start-up %d); load average %s at the start, %s at the end "
                "(%u cores)\n",
                o.runs, kStartupRunsPerRun * o.runs, loadBefore.c_str(), LoadAverage().c_str(),
                std::thread::hardware_concurrency());
    std::printf("  conversations and test data: in process, the real panels and serial link against kesta-sim --pace;\n"
                "    latency from the button's commit to the end of the handling of the frame that logs the\n"
                "    line; wire = requests + answers as sent (escapes included) x 10 bits / 19200 baud; the\n"
                "    simulator keeps that pace both ways: it acts on a request once it has crossed the line,\n"
                "    and an answer arrives in packets of up to 62 bytes, each when its last byte has crossed it\n"
                "  dispatch: every frame of those runs, from the time its last byte was through the line (the\n"
                "    simulator's sent log) to the end of its handler (CLOCK_MONOTONIC in both processes)\n"
                "  chart: in process against kesta-sim --pace --rate %d, Diagnostics open and recording; records\n"
                "    in the file and on the chart against those sent from the first recorded to the last; CPU\n"
                "    of this whole process (getrusage) from the first record to the close, chart shown or\n"
                "    hidden in alternate runs\n"
                "  start-up, idle CPU, memory: the real KestaService with operator scripts and bench-minimal-qt\n"
                "    (one empty window of the main panel's size, %d x %d, and one 10 ms timer), both offscreen\n"
                "    on a %d x %d screen, from the same empty directory; start-up from fork to the first tick of the\n"
                "    window's timer after the window is shown (probe preloaded into both); CPU from\n"
                "    /proc/PID/task/*/schedstat over the same window; memory is ru_maxrss from wait4\n"
                "  plain Qt with the main panel's widgets: bench-minimal-qt showing Qt's stock widget for each\n"
                "    of the main panel's controls and labels, at their places, with their texts, timed beside\n"
                "    the start-up runs; a floor printed under the figures, not a target\n",
                kChartRate, gMainPanelSize.width, gMainPanelSize.height, kScreenWidth, kScreenHeight);
    for (const std::string& p : results.problems) std::printf("  problem: %s\n", p.c_str());
    std::printf("\n");
    PrintTable(rows);
    return 0;
}
