// The test record's one decoding, and the readings computed from it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "protocol/mMessage.h"
#include "protocol/readings.h"

namespace {

// Builds a record with each number in big-endian order at a fixed offset; every byte not set here
// stays zero.
std::array<std::uint8_t, kTestRecordSize> sampleFrame()
{
    std::array<std::uint8_t, kTestRecordSize> f{};
    // Byte 0 is 0x06, the same type byte the session tests hand to SES_Answered as a test record.
    f[0] = 0x06;
    f[1] = 0x01, f[2] = 0x02, f[3] = 0x03, f[4] = 0x04;
    f[6] = 0x5A, f[7] = 0xDE;   // 23262: about 102 km/h
    f[8] = 0x00, f[9] = 0x08;
    f[10] = 0x01, f[11] = 0x00;  // sensor 1: 256
    f[12] = 0x01, f[13] = 0x00;  // sensor 2: 256
    // 0xFFFE read as a signed 16-bit number gives -2, so word14 must be decoded as signed.
    f[14] = 0xFF, f[15] = 0xFE;  // -2
    // Bytes 16 and 17 are decoded as two separate bytes, 0x81 and 0x0A, not as one word.
    f[16] = 0x81, f[17] = 0x0A;
    // Byte 18 is left zero; the fault code is the pair at 19 and 20, giving 7.
    f[19] = 0x00, f[20] = 0x07;
    return f;
}

TEST(TestRecord, DecodesEachFieldFromItsPlaceInTheRecord)
{
    // The temporary from sampleFrame() lives until the end of this statement, so its data()
    // pointer stays valid while it is decoded.
    const TestRecord r = MSG_DecodeTestRecord(sampleFrame().data());
    EXPECT_EQ(r.word1, 0x01020304u);
    EXPECT_EQ(r.speedWord, 23262);
    EXPECT_EQ(r.word8, 8);
    EXPECT_EQ(r.sensor1, 256);
    EXPECT_EQ(r.sensor2, 256);
    EXPECT_EQ(r.word14, -2);
    EXPECT_EQ(r.inputs16, 0x81);
    EXPECT_EQ(r.inputs17, 0x0A);
    EXPECT_EQ(r.faultCode, 7);
    // The fault text puts the code's number in front of its words: 7 gives "7: PEDAL ERROR".
    EXPECT_EQ(MSG_FaultText(r.faultCode), "7: PEDAL ERROR");
}

TEST(TestRecord, TheLatestRecordDecodesAsItCameOnTheLine)
{
    // As the dispatcher keeps it: the numbers at 1, 6, 8, 10, 12 and 14 in host order.
    const auto frame = sampleFrame();
    // Fills the shared buffer the way the dispatcher leaves it: the raw bytes first, then the
    // multi-byte numbers overwritten with host-order copies.
    std::memcpy(APP_COM_PRINT, frame.data(), kTestRecordSize);
    const std::uint32_t word1 = 0x01020304u;
    std::memcpy(APP_COM_PRINT + 1, &word1, 4);
    for (const int at : {6, 8, 10, 12, 14}) {
        // Rebuilds each big-endian pair; at offset 6 this gives 0x5A << 8 | 0xDE = 0x5ADE = 23262.
        const auto word = static_cast<std::uint16_t>((frame[static_cast<std::size_t>(at)] << 8) |
                                                     frame[static_cast<std::size_t>(at + 1)]);
        std::memcpy(APP_COM_PRINT + at, &word, 2);
    }
    const TestRecord latest = MSG_LatestTestRecord();
    const TestRecord decoded = MSG_DecodeTestRecord(frame.data());
    EXPECT_EQ(std::memcmp(&latest, &decoded, sizeof latest), 0);
    // Zeroes the shared buffer again, so no later test sees this record as the latest one.
    std::memset(APP_COM_PRINT, 0, kTestRecordSize);
}

TEST(Readings, SpeedAndPedalFollowTheFactorsAndTheCalibration)
{
    struct Case {
        const char* name;
        int opening, tuned;
        PedalCalibration pedal;
        MsgReading expected;
    };
    // With equal factors, 23262 gives 102 km/h, and doubling the tuned factor halves it to 51. A
    // tuned factor of 0 shows 0 km/h. Both sensors read 256 against a 0..1024 calibration, giving
    // 25 percent. Changing only the last calibration value makes the equal readings disagree, and
    // an all-zero calibration is an error too.
    const Case cases[] = {
        {"factors equal", 100, 100, {0, 1024, 0, 1024}, {102, 25, false}},
        {"tuned twice the opening", 100, 200, {0, 1024, 0, 1024}, {51, 25, false}},
        {"no tuned factor shows no speed", 100, 0, {0, 1024, 0, 1024}, {0, 25, false}},
        {"sensors that disagree", 100, 100, {0, 1024, 0, 512}, {102, 0, true}},
        {"no calibration", 100, 100, {0, 0, 0, 0}, {102, 0, true}},
    };
    const TestRecord r = MSG_DecodeTestRecord(sampleFrame().data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MsgReading got = MSG_ReadingOf(r, c.opening, c.tuned, c.pedal);
        EXPECT_EQ(got.speedKmh, c.expected.speedKmh);
        EXPECT_EQ(got.pedalError, c.expected.pedalError);
        // The percentage is checked only when no pedal error is expected, so its value under an
        // error is left open.
        if (!c.expected.pedalError) {
            EXPECT_EQ(got.pedalPercent, c.expected.pedalPercent);
        }
    }
}

}  // namespace
