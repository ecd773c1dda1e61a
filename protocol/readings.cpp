#include "protocol/readings.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "protocol/mMessage.h"

namespace {

constexpr double kUnitsPerKmh = 227.5;               // controller speed units per km/h
constexpr std::int32_t kPedalTravel = 1024;          // full pedal travel after normalising
constexpr std::int32_t kPedalMaxDisagreement = 160;  // in 1/1024 of travel

// Where each field sits in a record on the line; numbers are big-endian there.
struct RecordField {
    int offset;
    int size;
    std::size_t at;  // offset inside TestRecord
};
#define KESTA_REC(member) offsetof(TestRecord, member)
constexpr RecordField kRecordFields[] = {
    {1, 4, KESTA_REC(word1)},     {6, 2, KESTA_REC(speedWord)}, {8, 2, KESTA_REC(word8)},
    {10, 2, KESTA_REC(sensor1)},  {12, 2, KESTA_REC(sensor2)},  {14, 2, KESTA_REC(word14)},
    {16, 1, KESTA_REC(inputs16)}, {17, 1, KESTA_REC(inputs17)}, {19, 2, KESTA_REC(faultCode)},
};

// The pedal arithmetic is 32-bit two's complement; operator-typed calibration points can push
// it past the int range, so every step wraps the way the 32-bit machine does instead of
// overflowing into undefined behaviour.
std::int32_t wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
std::int32_t Div32(std::int32_t a, std::int32_t b) { return wrap32(static_cast<std::int64_t>(a) / b); }

std::int32_t FloorDiv(std::int32_t a, std::int32_t b)
{
    std::int64_t q = static_cast<std::int64_t>(a) / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return wrap32(q);
}

// A float result as a whole number, cut toward zero; NaN (0/0) counts as 0 and anything past
// the int range is held at its edge.
int truncToInt(float v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Pedal position in percent, or nothing when the calibration or the two sensors disagree.
std::optional<std::int32_t> PedalPercent(std::int32_t sensor1, std::int32_t sensor2, const PedalCalibration& c)
{
    if (c.p11 == c.p10) return std::nullopt;
    const std::int32_t pos1 =
        Div32(wrap32(static_cast<std::int64_t>(wrap32(std::int64_t{sensor1} - c.p10)) * kPedalTravel),
              wrap32(std::int64_t{c.p11} - c.p10));
    std::int32_t pos2 = wrap32(std::int64_t{sensor2} - c.p20);
    const std::int32_t span2 = wrap32(std::int64_t{c.p21} - c.p20);
    if (span2 > 0) pos2 = Div32(wrap32(std::int64_t{pos2} * kPedalTravel), span2);
    if (std::llabs(std::int64_t{pos1} - pos2) >= kPedalMaxDisagreement) return std::nullopt;
    const std::int32_t percent = FloorDiv(wrap32(std::int64_t{pos1} * 100), kPedalTravel);
    return percent < 0 ? 0 : percent;
}

}  // namespace

TestRecord MSG_DecodeTestRecord(const std::uint8_t* frame)
{
    TestRecord record;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
    for (const RecordField& f : kRecordFields) {
        std::uint32_t value = 0;
        for (int i = 0; i < f.size; ++i) value = (value << 8) | frame[f.offset + i];
        if (f.size == 4) {
            std::memcpy(bytes + f.at, &value, 4);
        } else if (f.size == 2) {
            const auto word = static_cast<std::uint16_t>(value);
            std::memcpy(bytes + f.at, &word, 2);
        } else {
            bytes[f.at] = static_cast<std::uint8_t>(value);
        }
    }
    return record;
}

TestRecord MSG_LatestTestRecord()
{
    // APP_COM_PRINT holds the multi-byte numbers in host order; put them back in line order.
    std::array<std::uint8_t, kTestRecordSize> frame{};
    std::memcpy(frame.data(), APP_COM_PRINT, kTestRecordSize);
    std::uint32_t word1;
    std::memcpy(&word1, APP_COM_PRINT + 1, sizeof word1);
    for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(1 + i)] = static_cast<std::uint8_t>(word1 >> (24 - 8 * i));
    for (const int offset : {6, 8, 10, 12, 14}) {
        const std::uint16_t word = MSG_RecordWord(offset);
        frame[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(word >> 8);
        frame[static_cast<std::size_t>(offset + 1)] = static_cast<std::uint8_t>(word & 0xFF);
    }
    return MSG_DecodeTestRecord(frame.data());
}

MsgReading MSG_ReadingOf(const TestRecord& record, int openingFactor, int tunedFactor, const PedalCalibration& pedal)
{
    MsgReading reading;
    if (tunedFactor != 0)
        reading.speedKmh = truncToInt(static_cast<float>(static_cast<double>(record.speedWord) * openingFactor /
                                                         tunedFactor / kUnitsPerKmh));
    const std::optional<std::int32_t> percent = PedalPercent(record.sensor1, record.sensor2, pedal);
    reading.pedalError = !percent;
    reading.pedalPercent = percent.value_or(0);
    return reading;
}

std::string_view MSG_FaultText(unsigned code)
{
    constexpr std::array<std::string_view, 9> kFaults = {
        "N/A",
        "1: KEY OVER 20 SEC",
        "2: SPEED ACC > 9KM",
        "3: SPEED < 33KM",
        "4: SPEED > 250KM",
        "5: SPEED < 75%",
        "6: SPEED > 150%",
        "7: PEDAL ERROR",
        "8: TACH ERROR",
    };
    return code < kFaults.size() ? kFaults[code] : kFaults[0];
}

int MSG_StepTunedFactor(bool canSpeed, int openingFactor, int tunedFactor, std::uint16_t speedWord, bool up)
{
    const double opening = openingFactor;
    const double tuned = tunedFactor;
    const double x = speedWord;
    if (canSpeed) {
        const double t = static_cast<float>(x * tuned / 4 / kUnitsPerKmh);
        const double quotient = up ? 4 * t * tuned / (4 * t + tuned) : 4 * t * tuned / (4 * t - tuned);
        return truncToInt(static_cast<float>(quotient));
    }
    const int d = truncToInt(static_cast<float>(kUnitsPerKmh * tuned * tuned / (x * opening + kUnitsPerKmh * tuned)));
    const std::int64_t a = static_cast<std::int64_t>(tuned);
    return wrap32(up ? a - d : a + d);
}
