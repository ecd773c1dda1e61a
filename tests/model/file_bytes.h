// Settings, configuration and CAN message files built byte by byte from their layouts,
// with CRCs computed here, independently of the program's CRC code.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace files {

using Bytes = std::vector<std::uint8_t>;

// CRC-16/CCITT-FALSE, one bit at a time.
inline std::uint16_t Crc16(const std::uint8_t* data, std::size_t n)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= static_cast<std::uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

inline void PutLe16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutBe16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

// Writes the little-endian CRC of bytes [from, from + n) at `at`.
inline void SealLe(Bytes& b, std::size_t from, std::size_t n, std::size_t at)
{
    PutLe16(b, at, Crc16(b.data() + from, n));
}

// One CAN signal as a CAN message file stores it (14 bytes).
struct FileSignal {
    std::uint8_t inUse;
    std::uint16_t idLow, idHigh;
    std::uint8_t mb, lb;
    std::uint16_t res;
};

inline void PutFileSignal(Bytes& b, std::size_t at, const FileSignal& s)
{
    b[at] = s.inUse;
    PutLe16(b, at + 1, s.idLow);
    PutLe16(b, at + 3, s.idHigh);
    b[at + 7] = s.mb;
    b[at + 8] = s.lb;
    PutLe16(b, at + 9, s.res);
}

struct SetSpec {
    std::string name;
    std::uint8_t mode;
    std::array<FileSignal, 4> signal;
};

inline SetSpec ExampleSet(std::string name, int seed)
{
    SetSpec set{std::move(name), 1, {}};
    for (int k = 0; k < 4; ++k)
        set.signal[k] = {static_cast<std::uint8_t>(k == seed % 4),  static_cast<std::uint16_t>(0x1200 + seed * 16 + k),
                         static_cast<std::uint16_t>(0x18F0 + seed), static_cast<std::uint8_t>(8 * k + 7),
                         static_cast<std::uint8_t>(8 * k),          static_cast<std::uint16_t>(10 * seed + k)};
    return set;
}

// CAN database block: count, then 78-byte slots (name 0..19, mode 20, signals 21 + 14k).
inline Bytes Block(const std::vector<SetSpec>& sets)
{
    Bytes b(1951, 0);
    b[0] = static_cast<std::uint8_t>(sets.size());
    for (std::size_t s = 0; s < sets.size(); ++s) {
        const std::size_t slot = 1 + 78 * (s + 1);
        std::memcpy(b.data() + slot, sets[s].name.data(), std::min<std::size_t>(sets[s].name.size(), 19));
        b[slot + 20] = sets[s].mode;
        for (int k = 0; k < 4; ++k) PutFileSignal(b, slot + 21 + 14 * k, sets[s].signal[k]);
    }
    return b;
}

// A new 86-byte image whose values survive the panel: speeds are whole km/h, the speed
// limiter is on, switch type 6 (custom windows), every CAN signal in use.
inline Bytes ExampleImage(std::uint16_t p10)
{
    Bytes im(86, 0);
    im[0] = 0;                // pedalType
    PutBe16(im, 1, p10);      // p10
    PutBe16(im, 3, 0x0345);   // p11
    PutBe16(im, 5, 0x007B);   // p20
    PutBe16(im, 7, 0x02BC);   // p21
    im[9] = 0xA5;             // spare9, shown nowhere
    PutBe16(im, 10, 13650);   // limitSpeedD: 60 km/h
    PutBe16(im, 12, 0x0102);  // ppmWord
    im[14] = 3;               // ppmByte2
    im[20] = 0x18;            // switchType 6, resistor ladder
    PutBe16(im, 22, 22750);   // cruiseSpeed1: 100 km/h
    PutBe16(im, 24, 18200);   // cruiseSpeed2: 80 km/h
    PutBe16(im, 26, 11375);   // cruiseSpeed3: 50 km/h
    const std::uint8_t windows[8] = {200, 180, 150, 130, 100, 80, 50, 30};
    std::copy(std::begin(windows), std::end(windows), im.begin() + 28);
    im[36] = 0x50;           // features: limiter and cruise
    PutBe16(im, 37, 20475);  // limitSpeed: 90 km/h
    PutBe16(im, 39, 4550);   // limitSpeedB: 20 km/h
    PutBe16(im, 41, 6825);   // limitSpeedC: 30 km/h
    im[44] = 0x3F;           // canMode 1, four signals on, speed limiter on
    for (int k = 0; k < 4; ++k) {
        PutBe16(im, 45 + 8 * k, static_cast<std::uint16_t>(0x18F0 + k));
        PutBe16(im, 47 + 8 * k, static_cast<std::uint16_t>(0x1234 + k));
        im[49 + 8 * k] = static_cast<std::uint8_t>(8 * k + 7);
        im[50 + 8 * k] = static_cast<std::uint8_t>(8 * k);
        PutBe16(im, 51 + 8 * k, static_cast<std::uint16_t>(100 + k));
    }
    im[77] = 1;               // canPresent
    PutBe16(im, 80, 0x0064);  // p30
    PutBe16(im, 82, 0x0384);  // p31
    PutBe16(im, 84, 0x0207);  // extWord4
    return im;
}

// A settings file: the new layout of 2050 bytes (86-byte image) or the old one of 2044
// (80-byte image); the block and its CRC follow the header's CRC.
inline Bytes SettingsFile(bool newLayout, const Bytes& image, const Bytes& block, std::uint8_t port, std::uint16_t baud)
{
    const std::size_t header = newLayout ? 95 : 89;
    Bytes f(header + 2 + 1951 + 2, 0);
    PutLe16(f, 0, newLayout ? 0x2011 : 0x2008);
    PutLe16(f, 2, newLayout ? 0x1206 : 0x1226);
    f[4] = port;
    PutLe16(f, 5, baud);
    std::copy(image.begin(), image.begin() + (newLayout ? 86 : 80), f.begin() + 7);
    SealLe(f, 0, header, header);
    std::copy(block.begin(), block.end(), f.begin() + header + 2);
    SealLe(f, header + 2, 159, header + 2 + 1951);
    return f;
}

inline Bytes NewSettingsFile(const Bytes& image86, const Bytes& block, std::uint8_t port = 3,
                             std::uint16_t baud = 19200)
{
    return SettingsFile(true, image86, block, port, baud);
}

inline Bytes OldSettingsFile(const Bytes& image, const Bytes& block, std::uint8_t port = 3, std::uint16_t baud = 9600)
{
    return SettingsFile(false, image, block, port, baud);
}

inline Bytes ConfigurationFile(const Bytes& image, std::uint8_t port = 5, std::uint16_t baud = 4800)
{
    Bytes f(97, 0);
    f[0] = 0x31, f[1] = 0x41, f[2] = 0x01, f[3] = 0x01;
    f[4] = port;
    PutLe16(f, 5, baud);
    std::copy(image.begin(), image.begin() + 80, f.begin() + 7);
    SealLe(f, 0, 95, 95);
    return f;
}

inline Bytes CanMessageFile(const SetSpec& set, std::uint8_t format = 0x11)
{
    Bytes f(60, 0);
    f[0] = format;
    f[1] = set.mode;
    for (int k = 0; k < 4; ++k) PutFileSignal(f, 2 + 14 * k, set.signal[k]);
    SealLe(f, 0, 58, 58);
    return f;
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh directory, removed with its contents afterwards.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kesta-files-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

}  // namespace files
