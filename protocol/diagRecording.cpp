/*
 * Turns test-data samples into CSV text and reads that text back. fDAG_CsvHeader and fDAG_CsvRow
 * write one fixed column order: nine leading columns, one 0/1 column per kDiagInputs entry, then
 * the displayed speed and pedal. fDAG_ReadRecording compares the first line with that same header,
 * splits each later line with splitFields and rebuilds a DiagRow with parseRow. appendField
 * doubles quotes in the way splitFields undoes them. fDAG_Sample and fDAG_ChartValues feed the
 * chart from a record and what the panel displayed for it.
 */
#include "protocol/diagRecording.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "protocol/readings.h"

namespace {

// Written in the pedal column instead of a percentage when the sample has a pedal error, and
// matched as exact text when reading back.
constexpr std::string_view kPedalErrorText = "PEDAL ERROR";

// The columns before the input bits, and after them.
constexpr std::array<std::string_view, 9> kLeadingColumns = {
    "Local time (ISO 8601)",
    "Elapsed (s)",
    "Speed word (km/h x 227.5)",
    "Word 8 (raw)",
    "Pedal sensor 1 (counts)",
    "Pedal sensor 2 (counts)",
    "Word 14 (raw)",
    "Fault code",
    "Fault text",
};
constexpr std::string_view kInputUnit = " (0/1)";
constexpr std::array<std::string_view, 2> kTrailingColumns = {"Speed (km/h)", "Pedal (%)"};
// The field count of every row: 9 + 12 + 2 = 23. parseRow rejects any other count.
constexpr std::size_t kColumnCount = kLeadingColumns.size() + kDiagInputs.size() + kTrailingColumns.size();

// A field in double quotes when it holds a separator, a quote or a line end.
void appendField(std::string& row, std::string_view field)
{
    if (!row.empty()) row += ',';
    // A field with no separator, quote or line end goes out bare, so 12 stays 12.
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        row += field;
        return;
    }
    row += '"';
    for (const char c : field) {
        // Each inner quote is doubled, so a"b is written as "a""b".
        if (c == '"') row += '"';
        row += c;
    }
    row += '"';
}

// Decimal digits never need quoting, so numbers are written bare.
void appendNumber(std::string& row, long long value) { appendField(row, std::to_string(value)); }

// Splits one CSV line into its fields; false when a quote is left open.
bool splitFields(std::string_view line, std::vector<std::string>& fields)
{
    // The caller reuses fields across lines, so it is emptied first.
    fields.clear();
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            // A quote may open anywhere in a field, and its content joins the field text, so x"y"
            // gives xy.
            quoted = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it, so it is pushed here. An empty line therefore gives
    // one empty field.
    fields.push_back(std::move(field));
    return !quoted;
}

// Reads the whole text as a decimal integer and checks that it fits T. from_chars rejects leading
// blanks and a plus sign, and out is left unchanged on failure.
template <class T>
bool parseInt(const std::string& text, T& out)
{
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Empty text or any trailing character, as in "12x", fails.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    // The range of the target type decides: "70000" fails for a 16-bit unsigned field and "-1"
    // fails for any unsigned one.
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(v);
    return true;
}

// One data row into a sample; the reason when it does not read.
std::optional<DiagRow> parseRow(const std::vector<std::string>& f, std::string& why)
{
    // The count is checked first, so every index below is in range.
    if (f.size() != kColumnCount) {
        why = std::to_string(f.size()) + " fields instead of " + std::to_string(kColumnCount);
        return std::nullopt;
    }
    DiagRow row;
    DiagSample& s = row.sample;
    char* end = nullptr;
    row.elapsedSeconds = std::strtod(f[1].c_str(), &end);
    // end must reach the terminator, so trailing text is rejected. The isfinite check rejects
    // "inf" and "nan", and negative times are rejected as well.
    if (f[1].empty() || *end != '\0' || !std::isfinite(row.elapsedSeconds) || row.elapsedSeconds < 0) {
        why = "the elapsed time \"" + f[1] + "\" is not a number of seconds";
        return std::nullopt;
    }
    // Columns 2 to 7 go straight into the record fields, each checked against its own type; word14
    // takes -32768 to 32767.
    if (!parseInt(f[2], s.speedWord) || !parseInt(f[3], s.word8) || !parseInt(f[4], s.sensor1) ||
        !parseInt(f[5], s.sensor2) || !parseInt(f[6], s.word14) || !parseInt(f[7], s.faultCode)) {
        why = "a record field is not a number in its range";
        return std::nullopt;
    }
    // column walks from 9 across the twelve input columns and afterwards indexes the speed column,
    // 21.
    std::size_t column = kLeadingColumns.size();
    for (const DiagInput& input : kDiagInputs) {
        const std::string& bit = f[column++];
        if (bit != "0" && bit != "1") {
            why = "an input is \"" + bit + "\" instead of 0 or 1";
            return std::nullopt;
        }
        // A fresh sample has both input bytes zero, so only "1" columns set bits. For example, a 1
        // under "Input 17 bit 2" sets 0x04 in inputs17.
        std::uint8_t& byte = input.byteOffset == 16 ? s.inputs16 : s.inputs17;
        if (bit == "1") byte = static_cast<std::uint8_t>(byte | (1u << input.bit));
    }
    if (!parseInt(f[column], s.speedKmh)) {
        why = "the speed \"" + f[column] + "\" is not a whole number";
        return std::nullopt;
    }
    const std::string& pedal = f[column + 1];
    // The error flag is decided first; the percentage is parsed only without it, and otherwise
    // stays 0.
    s.pedalError = pedal == kPedalErrorText;
    if (!s.pedalError && !parseInt(pedal, s.pedalPercent)) {
        why = "the pedal position \"" + pedal + "\" is neither a whole number nor " + std::string(kPedalErrorText);
        return std::nullopt;
    }
    return row;
}

}  // namespace

// Keeps the raw record fields next to the speed and pedal the panel showed, so a row holds both.
DiagSample fDAG_Sample(const TestRecord& record, const MsgReading& reading)
{
    DiagSample s;
    s.speedWord = record.speedWord;
    s.word8 = record.word8;
    s.sensor1 = record.sensor1;
    s.sensor2 = record.sensor2;
    s.word14 = record.word14;
    s.faultCode = record.faultCode;
    s.inputs16 = record.inputs16;
    s.inputs17 = record.inputs17;
    s.speedKmh = reading.speedKmh;
    s.pedalPercent = reading.pedalPercent;
    s.pedalError = reading.pedalError;
    return s;
}

bool fDAG_InputOn(const DiagSample& sample, std::size_t index)
{
    const DiagInput& input = kDiagInputs[index];
    // Any offset other than 16 selects inputs17. With inputs17 = 0x05, index 10 (17 bit 2) is on.
    return (((input.byteOffset == 16 ? sample.inputs16 : sample.inputs17) >> input.bit) & 1) != 0;
}

void fDAG_ChartValues(const DiagSample& sample, std::span<double> out)
{
    out[0] = sample.speedKmh;
    // NaN gives the pedal trace no value for this sample, rather than 0 percent.
    out[1] = sample.pedalError ? std::numeric_limits<double>::quiet_NaN() : sample.pedalPercent;
    out[2] = sample.sensor1;
    out[3] = sample.sensor2;
    // Inputs take slots 4 to 15 in kDiagInputs order, so out needs 16 entries.
    for (std::size_t i = 0; i < kDiagInputs.size(); ++i) out[4 + i] = fDAG_InputOn(sample, i) ? 1.0 : 0.0;
}

std::string fDAG_CsvHeader()
{
    std::string row;
    for (const std::string_view name : kLeadingColumns) appendField(row, name);
    // For example, "Input 16 bit 0 (0/1)".
    for (const DiagInput& input : kDiagInputs) appendField(row, std::string(input.name) + std::string(kInputUnit));
    for (const std::string_view name : kTrailingColumns) appendField(row, name);
    return row + '\n';
}

std::string fDAG_CsvRow(const DiagSample& s, std::string_view localTime, double elapsedSeconds)
{
    std::string row;
    appendField(row, localTime);
    char elapsed[32];
    // Three decimals, so 1.23456 s is written as 1.235.
    std::snprintf(elapsed, sizeof elapsed, "%.3f", elapsedSeconds);
    appendField(row, elapsed);
    appendNumber(row, s.speedWord);
    appendNumber(row, s.word8);
    appendNumber(row, s.sensor1);
    appendNumber(row, s.sensor2);
    appendNumber(row, s.word14);
    appendNumber(row, s.faultCode);
    // The fault text is the only free text in a row, so it may be quoted. parseRow skips this
    // column and does not check it against the code.
    appendField(row, MSG_FaultText(s.faultCode));
    for (std::size_t i = 0; i < kDiagInputs.size(); ++i) appendField(row, fDAG_InputOn(s, i) ? "1" : "0");
    appendNumber(row, s.speedKmh);
    if (s.pedalError)
        appendField(row, kPedalErrorText);
    else
        appendNumber(row, s.pedalPercent);
    return row + '\n';
}

bool fDAG_ReadRecording(std::string_view text, std::vector<DiagRow>& rows, std::string& why)
{
    // The header comes from the writer's own function. Its trailing line feed is dropped so it can
    // be compared with a split line.
    const std::string header = fDAG_CsvHeader();
    const std::string_view headerLine = std::string_view(header).substr(0, header.size() - 1);
    std::vector<DiagRow> read;
    std::vector<std::string> fields;
    int lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        // Text after the last line feed forms a line without an end, marked by complete being
        // false.
        const std::size_t nl = text.find('\n');
        const bool complete = nl != std::string_view::npos;
        std::string_view line = text.substr(0, nl);
        text = complete ? text.substr(nl + 1) : std::string_view();
        // A carriage return before the line feed is dropped, so CRLF text reads too.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (lineNo == 1) {
            if (line != headerLine) {
                why = "its first line is not the header of a recording";
                return false;
            }
            continue;
        }
        std::string rowWhy;
        std::optional<DiagRow> row;
        if (!splitFields(line, fields))
            rowWhy = "a quote is left open";
        else
            row = parseRow(fields, rowWhy);
        // Elapsed times may repeat but never fall: 2.000 after 2.500 rejects the line.
        if (row && !read.empty() && row->elapsedSeconds < read.back().elapsedSeconds) {
            row.reset();
            rowWhy = "its elapsed time runs backwards";
        }
        if (!row) {
            // Only a bad final line with no line feed, the cut-short row, is dropped. Any other
            // bad line fails the whole text and leaves rows untouched.
            if (!complete) break;
            why = "line " + std::to_string(lineNo) + ": " + rowWhy;
            return false;
        }
        read.push_back(*row);
    }
    // Only empty text leaves lineNo at 0. A header with no data lines returns true with no rows.
    if (lineNo == 0) {
        why = "it is empty";
        return false;
    }
    rows = std::move(read);
    return true;
}
