// CFG_LoadFile on arbitrary bytes. The first byte chooses the file kind (its value modulo 3:
// settings, configuration, CAN message file) and, with its top bit, whether the serial port
// counts as open; the rest is the file. A file that is refused must leave every record, the
// port setting, the CAN message database and its list exactly as they were; a settings file
// must not touch the port setting while the port is open.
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
#include "model/records.h"
#include "panels/funCAN.h"
#include "panels/funUtility.h"
#include "tests/fuzz/fuzz_panels.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

constexpr std::array<const char*, 3> kExtensions = {".svt", ".ccs", ".msg"};
constexpr std::uint8_t kPortOpenBit = 0x80;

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
    // The set is named after the file, so the name stays the same for every input.
    const std::string path = (gDir / "input").string() + kExtensions[data[0] % kExtensions.size()];
    if (!WriteInput(path, data + 1, size - 1)) Broken("cannot write the input file");
    const bool portOpen = (data[0] & kPortOpenBit) != 0;
    RS232Data.isOpen = portOpen ? 1 : 0;

    const Snapshot before = Take();
    const int result = CFG_LoadFile(path.c_str());
    const Snapshot after = Take();
    if (result != 0 && result != 1) Broken("a result other than 0 or 1");
    if (result == 0 && !(after == before)) Broken("a refused file changed the configuration");
    if (portOpen && path.ends_with(".svt") && (after.port != before.port || after.baudRate != before.baudRate))
        Broken("a settings file changed the port setting of an open port");

    if (result == 1) Baseline();
    RS232Data.isOpen = 0;
    return 0;
}
