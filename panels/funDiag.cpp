#include "panels/funDiag.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "panels/panelHandles.h"
#include "panels/funUtility.h"
#include "protocol/diagRecording.h"
#include "protocol/mMessage.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"
#include "panels/funDiagReadings.h"

int fDAGData_bDebug;
int fDAGData_bPlotReported;

namespace {

// 1 from the operator's start of the test-data stream until the panel is closed.
int streamStarted;

constexpr std::array kResetTexts = {DIAG_SPEED,      DIAG_WORD8,   DIAG_PEDAL,     DIAG_PEDAL1_RAW,
                                    DIAG_PEDAL2_RAW, DIAG_SWORD14, DIAG_FAULT_TEXT};

// DIAG_LED_17_3B is left out: it mirrors the third-sensor input and keeps its state.
constexpr std::array kResetLamps = {DIAG_LED_17_0, DIAG_LED_16_7, DIAG_LED_17_3, DIAG_LED_16_6,
                                    DIAG_LED_16_5, DIAG_LED_16_4, DIAG_LED_16_1, DIAG_LED_16_2,
                                    DIAG_LED_16_3, DIAG_LED_17_1, DIAG_LED_17_2, DIAG_LED_16_0};

constexpr std::array kTuneControls = {DIAG_TUNE_CTRL_1, DIAG_TUNE_CTRL_3, DIAG_TUNE_CTRL_2};

// The speed factor lives with CAN signal 1 when the speed comes from CAN, otherwise with the
// pulse parameter.
int speedFactorControl()
{
    int canSpeed = 0;
    GetCtrlVal(apData_pmain, MAIN_CAN1_ENABLE, canSpeed);
    return canSpeed ? MAIN_CAN1_RES : MAIN_PPM_WORD;
}

void dimTuneControls(int dimmed)
{
    for (int control : kTuneControls) SetCtrlAttribute(apData_pdiag, control, ATTR_DIMMED, dimmed);
}

// ---- chart ------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr std::string_view kTimeTitle = "Time (s)";
constexpr std::string_view kLeftTitle = "Speed (km/h), pedal (%)";
constexpr std::string_view kRightTitle = "Pedal sensors (counts)";
constexpr std::array<ChartSeriesSpec, 4> kValueSeries = {{
    {"Speed (km/h)", ChartAxis::Left},
    {"Pedal (%)", ChartAxis::Left},
    {"Pedal sensor 1", ChartAxis::Right},
    {"Pedal sensor 2", ChartAxis::Right},
}};
static_assert(kValueSeries.size() + kDiagInputs.size() == kDiagChartSeries);

// Each switch shows or hides a run of the chart's series.
struct SeriesSwitch {
    int control;
    int first;
    int count;
};
constexpr std::array<SeriesSwitch, 5> kSeriesSwitches = {{
    {DIAG_SHOW_SPEED, 0, 1},
    {DIAG_SHOW_PEDAL, 1, 1},
    {DIAG_SHOW_SENSOR1, 2, 1},
    {DIAG_SHOW_SENSOR2, 3, 1},
    {DIAG_SHOW_INPUTS, 4, static_cast<int>(kDiagInputs.size())},
}};

// Records arriving this recently mean the stream still runs.
constexpr std::chrono::seconds kStreamQuiet{2};

struct ChartFeed {
    bool started = false;  // the live time line has its zero
    Clock::time_point zero;
    bool reviewing = false;  // the chart shows an opened recording
    std::optional<Clock::time_point> lastRecord;
};
ChartFeed gFeed;

void applyChartView()
{
    int span = 0, paused = 0;
    GetCtrlVal(apData_pdiag, DIAG_CHART_SPAN, span);
    GetCtrlVal(apData_pdiag, DIAG_CHART_PAUSE, paused);
    if (span > 0) ChartSetSpan(apData_pdiag, DIAG_CHART, span);
    ChartSetPaused(apData_pdiag, DIAG_CHART, paused);
    for (const SeriesSwitch& sw : kSeriesSwitches) {
        int on = 0;
        GetCtrlVal(apData_pdiag, sw.control, on);
        for (int i = sw.first; i < sw.first + sw.count; ++i) ChartSetSeriesVisible(apData_pdiag, DIAG_CHART, i, on);
    }
}

void setUpChart()
{
    std::vector<ChartSeriesSpec> series(kValueSeries.begin(), kValueSeries.end());
    for (const DiagInput& input : kDiagInputs) series.push_back({input.name, ChartAxis::OnOff});
    ChartSetup(apData_pdiag, DIAG_CHART, ChartLayout{kTimeTitle, kLeftTitle, kRightTitle, series});
    applyChartView();
    gFeed = {};
}

void chartSample(double seconds, const DiagSample& sample)
{
    std::array<double, kDiagChartSeries> values;
    fDAG_ChartValues(sample, values);
    ChartAppend(apData_pdiag, DIAG_CHART, seconds, values);
}

bool readWholeFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = std::move(all).str();
    return !in.bad();
}

// ---- recording --------------------------------------------------------------------------

constexpr std::string_view kRecordLabel = "Record…";
constexpr std::string_view kStopLabel = "Stop";
// The elapsed time and count on the panel change at most this often.
constexpr std::chrono::milliseconds kStatusInterval{250};

struct Recording {
    std::FILE* file = nullptr;
    std::string path;
    long records = 0;
    long goodBytes = 0;  // what the file holds in whole rows
    Clock::time_point start;
    Clock::time_point lastStatus;
};
Recording gRecording;

// Local date and time: ISO 8601 with milliseconds and the offset from UTC, or a file-name
// stamp (2026-05-01_14-03-59).
std::string localTime(bool forFileName)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    if (forFileName) {
        std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
        return text;
    }
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    char offset[8];
    std::strftime(offset, sizeof offset, "%z", &local);  // +0100
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%s.%03d%.3s:%.2s", text, static_cast<int>(ms), offset, offset + 3);
    return stamp;
}

// A file name that starts with the product's name, when there is one.
std::string proposedName(std::string_view extension)
{
    std::string product;
    GetCtrlVal(apData_pmain, MAIN_PRODUCT_NAME, product);
    std::string name;
    for (const char c : product)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    if (name.empty()) name = "KestaService";
    return name + "_" + localTime(true) + std::string(extension);
}

void showRecordingStatus(Clock::time_point now)
{
    const long seconds =
        static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(now - gRecording.start).count());
    char text[64];
    std::snprintf(text, sizeof text, "%ld:%02ld  %ld records", seconds / 60, seconds % 60, gRecording.records);
    SetCtrlVal(apData_pdiag, DIAG_RECORD_STATUS, text);
    gRecording.lastStatus = now;
}

void leaveReview()
{
    if (gFeed.reviewing) setUpChart();
}

void startRecording(const std::string& path)
{
    leaveReview();
    std::FILE* file = std::fopen(path.c_str(), "w");
    const std::string header = fDAG_CsvHeader();
    if (!file || std::fwrite(header.data(), 1, header.size(), file) != header.size() || std::fflush(file) != 0) {
        const std::string reason = std::strerror(errno);
        if (file) std::fclose(file);
        fUTI_ShowMessage("Cannot record to " + path + ": " + reason);
        return;
    }
    gRecording = {file, path, 0, static_cast<long>(header.size()), Clock::now(), {}};
    SetCtrlAttribute(apData_pdiag, DIAG_RECORD, ATTR_LABEL_TEXT, kStopLabel);
    showRecordingStatus(gRecording.start);
    fUTI_ShowMessage("Recording to " + path);
}

// Rows go out one by one, so a crash loses at most the row being written; a failed write
// takes the part of the row that did get out back off the file, so every row in it reads.
void recordSample(const DiagSample& sample, Clock::time_point now)
{
    const std::string row = fDAG_CsvRow(sample, localTime(false), Seconds(now - gRecording.start).count());
    if (std::fwrite(row.data(), 1, row.size(), gRecording.file) != row.size() || std::fflush(gRecording.file) != 0) {
        const std::string reason = std::strerror(errno);
        if (ftruncate(fileno(gRecording.file), gRecording.goodBytes) != 0) {
            // The file keeps a partial last row; reading it back leaves that row out.
        }
        fUTI_ShowMessage("Recording stopped: cannot write to " + gRecording.path + ": " + reason);
        fDAG_StopRecording();
        return;
    }
    gRecording.goodBytes += static_cast<long>(row.size());
    ++gRecording.records;
    if (now - gRecording.lastStatus >= kStatusInterval) showRecordingStatus(now);
}

void dimReadings(int dimmed)
{
    for (int control : kResetTexts) SetCtrlAttribute(apData_pdiag, control, ATTR_DIMMED, dimmed);
    for (int control : kResetLamps) SetCtrlAttribute(apData_pdiag, control, ATTR_DIMMED, dimmed);
    SetCtrlAttribute(apData_pdiag, DIAG_LED_17_3B, ATTR_DIMMED, dimmed);
}

}  // namespace

void fDAG_Init()
{
    for (int control : kResetTexts) SetCtrlVal(apData_pdiag, control, "N/A");
    for (int control : kResetLamps) SetCtrlVal(apData_pdiag, control, 0);
    SetCtrlVal(apData_pdiag, DIAG_DATA_LED, 0);
    dimReadings(0);
    streamStarted = 0;

    std::string factor;
    GetCtrlVal(apData_pmain, speedFactorControl(), factor);
    SetCtrlVal(apData_pdiag, DIAG_SPEED_FACTOR, factor);
    SetCtrlVal(apData_pdiag, DIAG_SPEED_FACTOR_TUNED, factor);
    setUpChart();
    fDAGData_bDebug = 0;
}

void fDAG_LinkLost()
{
    // The lamp is lit only while the panel is open (a record lights it only then, and closing
    // puts it out): with the panel closed there is nothing to put out, and a panel never
    // opened is left without its widgets.
    if (fDAGData_bDebug == 1) SetCtrlVal(apData_pdiag, DIAG_DATA_LED, 0);
    dimReadings(1);
}

void fDAG_LinkBack()
{
    dimReadings(0);
    if (streamStarted == 1 && fDAGData_bDebug == 1) MSG_Send_DebugCommand(1);
}

namespace {

// The chart's drawing is loaded when the panel is first shown. Where it cannot be, the chart
// says why in its place, and the log says it once: readings and recordings go on without it.
void reportChartPlot()
{
    ChartState chart;
    if (fDAGData_bPlotReported || GetChartState(apData_pdiag, DIAG_CHART, chart) < 0) return;
    if (chart.plot == kChartPlotReady || chart.plot == kChartPlotNotShown) return;
    fUTI_ShowMessage("The chart cannot be drawn: " + chart.plot);
    fDAGData_bPlotReported = 1;
}

}  // namespace

int onDiag(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    DisplayPanel(apData_pdiag);
    reportChartPlot();
    fDAG_Init();
    fDAGData_bDebug = 1;
    int pedalType = 0;
    GetCtrlVal(apData_pmain, MAIN_PEDAL_TYPE, pedalType);
    SetCtrlAttribute(apData_pdiag, DIAG_LED_17_3B, ATTR_VISIBLE, pedalType == 1 ? 1 : 0);
    return 0;
}

int onDebug(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    MSG_Send_DebugCommand(1);
    streamStarted = 1;
    dimTuneControls(0);
    leaveReview();
    return 0;
}

int onCloseDiag(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    fDAG_StopRecording();
    HidePanel(apData_pdiag);
    MSG_Send_DebugCommand(0);
    fDAGData_bDebug = 0;
    streamStarted = 0;
    SetCtrlVal(apData_pdiag, DIAG_DATA_LED, 0);
    dimTuneControls(1);
    return 0;
}

int onTune(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    std::string tuned;
    GetCtrlVal(apData_pdiag, DIAG_SPEED_FACTOR_TUNED, tuned);
    SetCtrlVal(apData_pmain, speedFactorControl(), tuned);
    return 0;
}

void fDAG_OnRecord()
{
    if (fDAGData_bDebug == 0) return;
    const Clock::time_point now = Clock::now();
    gFeed.lastRecord = now;
    // A recording under review gives way to the stream only when Start or Record asks for it,
    // not to a record that was still on the line when the stream stopped.
    if (gFeed.reviewing) return;
    if (!gFeed.started) {
        gFeed.started = true;
        gFeed.zero = now;
    }
    const DiagSample sample = fDAG_SampleFromRecord();
    chartSample(Seconds(now - gFeed.zero).count(), sample);
    if (gRecording.file) recordSample(sample, now);
}

void fDAG_StopRecording()
{
    if (!gRecording.file) return;
    std::fclose(gRecording.file);
    fUTI_ShowMessage("Recorded " + std::to_string(gRecording.records) + " records to " + gRecording.path);
    gRecording = {};
    SetCtrlAttribute(apData_pdiag, DIAG_RECORD, ATTR_LABEL_TEXT, kRecordLabel);
    SetCtrlVal(apData_pdiag, DIAG_RECORD_STATUS, "");
}

int onRecord(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (gRecording.file) {
        fDAG_StopRecording();
        return 0;
    }
    std::string path;
    if (FileSelectPopup("", proposedName(".csv"), "*.csv", "Record test data", VAL_SAVE_BUTTON, 0, 1, 1, 1, path) != 1)
        return 0;
    startRecording(path);
    return 0;
}

int onOpenRecording(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    constexpr std::string_view kTitle = "Open recording";
    if (gRecording.file) {
        MessagePopup(kTitle, "A recording is running. Stop it before opening one.");
        return 0;
    }
    if (gFeed.lastRecord && Clock::now() - *gFeed.lastRecord < kStreamQuiet) {
        MessagePopup(kTitle, "Test data is still arriving. Close the Diagnostics panel to stop the stream, "
                             "open it again, then open the recording.");
        return 0;
    }
    std::string path;
    if (FileSelectPopup("", "*.csv", "*.csv", "Open recording", VAL_LOAD_BUTTON, 0, 0, 1, 0, path) != 1) return 0;
    std::string text, why;
    std::vector<DiagRow> rows;
    if (!readWholeFile(path, text)) {
        MessagePopup(kTitle, "Cannot read " + path + ". The chart is unchanged.");
        return 0;
    }
    if (!fDAG_ReadRecording(text, rows, why)) {
        MessagePopup(kTitle, path + " is not a recording of test data: " + why + ". The chart is unchanged.");
        return 0;
    }
    setUpChart();
    for (const DiagRow& row : rows) chartSample(row.elapsedSeconds, row.sample);
    ChartSetReview(apData_pdiag, DIAG_CHART, 1);
    gFeed.reviewing = true;
    fUTI_ShowMessage("Opened recording " + path + ": " + std::to_string(rows.size()) + " records");
    return 0;
}

int onSaveChartImage(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    std::string path;
    if (FileSelectPopup("", proposedName(".png"), "*.png", "Save chart image", VAL_SAVE_BUTTON, 0, 1, 1, 1, path) != 1)
        return 0;
    if (SaveCtrlImage(apData_pdiag, DIAG_CHART, path) < 0)
        fUTI_ShowMessage("Cannot write the chart image to " + path);
    else
        fUTI_ShowMessage("Saved the chart image to " + path);
    return 0;
}

int onChartView(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) applyChartView();
    return 0;
}
