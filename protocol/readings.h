// What a test-data record says: its fields decoded by one table, and the arithmetic behind
// the Diagnostics readings (speed, pedal position, fault text, the tuned speed factor's
// steps). The panel supplies the factors and the calibration it shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The fields of a test-data record that the tool reads.
struct TestRecord {
    std::uint32_t word1 = 0;      // bytes 1..4
    std::uint16_t speedWord = 0;  // bytes 6..7, km/h x 227.5
    std::uint16_t word8 = 0;
    std::uint16_t sensor1 = 0;    // pedal sensor 1, counts
    std::uint16_t sensor2 = 0;    // pedal sensor 2, counts
    std::int16_t word14 = 0;
    std::uint8_t inputs16 = 0;    // input bits
    std::uint8_t inputs17 = 0;
    std::uint16_t faultCode = 0;  // bytes 19..20, big-endian in the record
};
// Decodes a record as it came on the line (29 bytes at least, the code first).
TestRecord MSG_DecodeTestRecord(const std::uint8_t* frame);
// The latest record (APP_COM_PRINT).
TestRecord MSG_LatestTestRecord();

// The pedal's calibration points as the panel shows them.
struct PedalCalibration {
    std::int32_t p10 = 0, p11 = 0, p20 = 0, p21 = 0;
};

// What the Diagnostics panel makes of a record.
struct MsgReading {
    int speedKmh = 0;         // as DIAG_SPEED shows it
    int pedalPercent = 0;     // as DIAG_PEDAL shows it, when pedalError is false
    bool pedalError = false;  // DIAG_PEDAL shows "PEDAL ERROR"
};
// The reading of record with the opening and tuned speed factors and the calibration.
MsgReading MSG_ReadingOf(const TestRecord& record, int openingFactor, int tunedFactor, const PedalCalibration& pedal);

// The text DIAG_FAULT_TEXT shows for a fault code ("N/A" for codes without a text).
std::string_view MSG_FaultText(unsigned code);

// The tuned speed factor one press of + (up) or - moves to: by about one step of the shown
// speed, B/A when the speed comes from CAN signal 1, 1 km/h when it comes from pulses.
int MSG_StepTunedFactor(bool canSpeed, int openingFactor, int tunedFactor, std::uint16_t speedWord, bool up);
