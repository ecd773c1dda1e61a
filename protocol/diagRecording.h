// Test-data records as the Diagnostics chart and a recording keep them: the decoded fields of
// one record with what the panel displays for it, one CSV row per record, and reading a
// recording back.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct DiagSample {
    std::uint16_t speedWord = 0;  // km/h x 227.5
    std::uint16_t word8 = 0;
    std::uint16_t sensor1 = 0;
    std::uint16_t sensor2 = 0;
    std::int16_t word14 = 0;
    std::uint16_t faultCode = 0;
    std::uint8_t inputs16 = 0;
    std::uint8_t inputs17 = 0;
    int speedKmh = 0;      // as the panel displays it
    int pedalPercent = 0;  // as the panel displays it, when pedalError is false
    bool pedalError = false;
};

// One input bit of the record, in the order of the chart's on/off traces and of the
// recording's columns.
struct DiagInput {
    int byteOffset;
    int bit;
    std::string_view name;
};
inline constexpr std::array<DiagInput, 12> kDiagInputs = {{
    {16, 0, "Input 16 bit 0"},
    {16, 1, "Input 16 bit 1"},
    {16, 2, "Input 16 bit 2"},
    {16, 3, "Input 16 bit 3"},
    {16, 4, "Input 16 bit 4"},
    {16, 5, "Input 16 bit 5"},
    {16, 6, "Input 16 bit 6"},
    {16, 7, "Input 16 bit 7"},
    {17, 0, "Input 17 bit 0"},
    {17, 1, "Input 17 bit 1"},
    {17, 2, "Input 17 bit 2"},
    {17, 3, "Input 17 bit 3"},
}};

// The chart's series: speed and pedal position, the two pedal sensors, then the inputs.
inline constexpr std::size_t kDiagChartSeries = 4 + kDiagInputs.size();

struct TestRecord;
struct MsgReading;
// A record with what the Diagnostics panel displays for it.
DiagSample fDAG_Sample(const TestRecord& record, const MsgReading& reading);

// Whether input index (of kDiagInputs) is on in the sample.
bool fDAG_InputOn(const DiagSample& sample, std::size_t index);

// The chart's values for a sample, one per series (out must hold kDiagChartSeries); a pedal
// error leaves the pedal position out (NaN).
void fDAG_ChartValues(const DiagSample& sample, std::span<double> out);

// The recording's header row, and one row for a sample received at localTime (ISO 8601 with
// milliseconds) and elapsedSeconds after the recording started; each ends with a line feed.
std::string fDAG_CsvHeader();
std::string fDAG_CsvRow(const DiagSample& sample, std::string_view localTime, double elapsedSeconds);

struct DiagRow {
    double elapsedSeconds = 0;
    DiagSample sample;
};

// Reads a recording that fDAG_CsvHeader and fDAG_CsvRow wrote. Returns false, with a reason
// the operator can read, when the text is not such a recording; rows is then unchanged. A last
// row cut short (no line end, as a crash leaves it) is left out.
bool fDAG_ReadRecording(std::string_view text, std::vector<DiagRow>& rows, std::string& why);
