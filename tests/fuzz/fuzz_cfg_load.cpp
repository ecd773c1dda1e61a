// CFG_LoadFile on arbitrary bytes. The first byte chooses the file kind (its value modulo 3:
// settings, configuration, CAN message file); its top bit makes the serial port count as
// open, and bit 6 seals the file: the target writes correct CRCs into it first, so that
// arbitrary contents get past the checks into the decoders. The rest is the file.
// A file that is refused must leave every record, the port setting, the CAN message
// database and its list exactly as they were; a settings file must not touch the port
// setting while the port is open.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/KestaService.h"
#include "link/uRS232Link.h"
#include "model/mCANdatabase.h"
#include "model/mConfigure.h"
#include "panels/funConfigure.h"
#include "model/records.h"
#include "panels/funCAN.h"
#include "panels/funUtility.h"
#include "tests/fuzz/fuzz_panels.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

constexpr std::array<const char*, 3> kExtensions = {".svt", ".ccs", ".msg"};
constexpr std::uint8_t kPortOpenBit = 0x80;
constexpr std::uint8_t kSealBit = 0x40;

// Where the checked CRCs of each file layout lie: over [from, from + count), stored
// little-endian at `at`.
struct CrcSpan {
    std::size_t from, count, at;
};
struct SealedLayout {
    const char* extension;
    std::size_t minSize;    // the reader takes this layout from this length on
    std::size_t maxSize;    // up to this length
    CrcSpan header, block;  // a block of no bytes: the layout has one CRC only
};
constexpr SealedLayout kSealedLayouts[] = {
    {".svt", 2050, SIZE_MAX, {0, 95, 95}, {97, 159, 2048}},
    {".svt", 2044, 2049, {0, 89, 89}, {91, 159, 2042}},
    {".ccs", 97, SIZE_MAX, {0, 95, 95}, {0, 0, 0}},
};

std::filesystem::path gDir;

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "fuzz_cfg_load: %s\n", what);
    std::abort();
}

// Everything a load may change, byte for byte.
struct Snapshot {
    std::vector<std::uint8_t> bytes;
    int port = 0, baudRate = 0, listItems = 0;
    bool operator==(const Snapshot&) const = default;
};

template <typename T>
void Append(std::vector<std::uint8_t>& out, const T& value)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

Snapshot Take()
{
    Snapshot s;
    Append(s.bytes, objPedal), Append(s.bytes, objPPM), Append(s.bytes, objCM);
    Append(s.bytes, objSPDLMT), Append(s.bytes, objCAN), Append(s.bytes, objEXT);
    Append(s.bytes, CAMData.count);
    for (int e = 1; e <= CAMData.count && e <= kCanDatabaseMax; ++e) Append(s.bytes, CAMData.entry[e]);
    s.port = RS232Data.port;
    s.baudRate = RS232Data.baudRate;
    GetNumListItems(apData_pmain, MAIN_CAN_LIST, &s.listItems);
    return s;
}

// Zero records, an empty database and the panel showing them: where every input starts,
// so that a finding replays on its own.
void Baseline()
{
    objPedal = {}, objPPM = {}, objCM = {}, objSPDLMT = {}, objCAN = {}, objEXT = {};
    RS232Data = RS232Record{};
    fCan_ClearListItem();
    CAM_Init();
    fUTI_SetObj2Table();
    fCan_UpdateCANTable();
}

// CRC-16/CCITT-FALSE, one bit at a time, independently of the program's table code.
std::uint16_t Crc16(const std::uint8_t* data, std::size_t size)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

void Seal(std::vector<std::uint8_t>& file, const std::string& extension)
{
    for (const SealedLayout& l : kSealedLayouts) {
        if (extension != l.extension || file.size() < l.minSize || file.size() > l.maxSize) continue;
        for (const CrcSpan& span : {l.header, l.block}) {
            if (span.count == 0) continue;
            const std::uint16_t crc = Crc16(file.data() + span.from, span.count);
            file[span.at] = static_cast<std::uint8_t>(crc & 0xFF);
            file[span.at + 1] = static_cast<std::uint8_t>(crc >> 8);
        }
        return;
    }
}

bool WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    while (ok && size > 0) {
        const ssize_t n = write(fd, data, size);
        ok = n > 0;
        if (ok) data += n, size -= static_cast<std::size_t>(n);
    }
    return close(fd) == 0 && ok;
}

void RemoveDir() { std::filesystem::remove_all(gDir); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartFuzzPanels();
    std::string dir = (std::filesystem::temp_directory_path() / "kesta-fuzz-XXXXXX").string();
    if (!mkdtemp(dir.data())) Broken("no temporary folder");
    gDir = dir;
    std::atexit(RemoveDir);
    Baseline();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::string extension = kExtensions[data[0] % kExtensions.size()];
    // The set is named after the file, so the name stays the same for every input.
    const std::string path = (gDir / "input").string() + extension;
    std::vector<std::uint8_t> file(data + 1, data + size);
    if (data[0] & kSealBit) Seal(file, extension);
    if (!WriteInput(path, file.data(), file.size())) Broken("cannot write the input file");
    const bool portOpen = (data[0] & kPortOpenBit) != 0;
    RS232Data.isOpen = portOpen ? 1 : 0;

    const Snapshot before = Take();
    const int result = CFG_LoadFile(path.c_str());
    const Snapshot after = Take();
    if (result != 0 && result != 1) Broken("a result other than 0 or 1");
    if (result == 0 && !(after == before)) Broken("a refused file changed the configuration");
    if (portOpen && extension == ".svt" && (after.port != before.port || after.baudRate != before.baudRate))
        Broken("a settings file changed the port setting of an open port");

    if (result == 1) Baseline();
    RS232Data.isOpen = 0;
    SettleFuzzPanels();
    return 0;
}
