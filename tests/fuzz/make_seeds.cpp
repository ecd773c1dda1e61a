// Writes the seed corpus of the fuzz targets: valid files of every kind, response streams
// of every conversation, and small operator scripts. The seeds are committed under
// tests/fuzz/corpus/<target>/; run this again only when a format changes:
//   build-fuzz/tests/fuzz/make_seeds tests/fuzz/corpus
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/KestaService.h"
#include "link/lineFormat.h"
#include "link/uCRC.h"
#include "model/mCANdatabase.h"
#include "model/mConfigure.h"
#include "panels/funConfigure.h"
#include "model/records.h"
#include "panels/funUtility.h"
#include "tests/fuzz/fuzz_panels.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The first byte of a fuzz_cfg_load input picks the kind.
constexpr std::uint8_t kSettingsKind = 0, kConfigurationKind = 1, kMessageKind = 2;
constexpr std::uint8_t kSealed = 0x40;  // the target rewrites the file's CRCs
// fuzz_msg_handler mode bits.
constexpr std::uint8_t kNewLayout = 0x01, kCheckPort = 0x02, kWritePending = 0x04, kDebugOpen = 0x08;
constexpr std::uint8_t kWholeBurst = 0xFF, kByteByByte = 0x00;

std::uint16_t Crc(const std::uint8_t* data, std::size_t size)
{
    CRC_Init();
    return CRC_Handler(data, static_cast<std::uint8_t>(size));
}

void PutLe16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

Bytes ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const Bytes& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file seed that the reader refuses would seed nothing but its first checks. Each is
// written twice: as it is, and with the mark that makes the target keep its CRCs right.
void WriteFileSeed(const fs::path& path, const Bytes& input, const fs::path& scratch)
{
    static constexpr const char* kExtensions[] = {".svt", ".ccs", ".msg"};
    const fs::path probe = scratch / (std::string("probe") + kExtensions[input[0]]);
    Write(probe, Bytes(input.begin() + 1, input.end()));
    if (CFG_LoadFile(probe.c_str()) != 1) {
        std::fprintf(stderr, "make_seeds: %s does not load\n", path.filename().c_str());
        std::exit(1);
    }
    Write(path, input);
    Bytes sealed = input;
    sealed[0] |= kSealed;
    Write(path.string() + "-sealed", sealed);
}

Bytes Prefixed(std::initializer_list<std::uint8_t> head, const Bytes& body)
{
    Bytes b(head);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Records decoded from an image of assorted bytes, 0x0A and 0x13 among them, so that
// configuration answers need escaping and no field is left at zero.
void ExampleRecords()
{
    std::uint8_t image[kImageAreaSize] = {};
    for (int i = 0; i < kImageNewSize; ++i) image[i] = static_cast<std::uint8_t>(i * 37 + 10);
    CFG_SetData(image);
}

// A file that carries an old image at offset 7 behind magic, mark, port and baud rate,
// with the CRC of its first headerSize bytes right after them.
Bytes OldImageFile(std::size_t size, std::uint16_t magic, std::uint16_t mark, std::size_t headerSize)
{
    std::uint8_t image[kImageAreaSize] = {};
    CFG_GetOldData(image);
    Bytes f(size, 0);
    PutLe16(f, 0, magic);
    PutLe16(f, 2, mark);
    f[4] = 1;
    PutLe16(f, 5, 19200);
    std::copy(image, image + kImageOldSize, f.begin() + 7);
    PutLe16(f, headerSize, Crc(f.data(), headerSize));
    return f;
}

// Settings and CAN message files as the program writes them, plus the two read-only kinds
// built from their layouts.
void FileSeeds(const fs::path& out, const fs::path& scratch)
{
    const fs::path dir = out / "fuzz_cfg_load";
    ExampleRecords();
    fUTI_SetObj2Table();
    const fs::path set = scratch / "Truck.msg";
    CFG_SaveMSG(set.c_str());
    CFG_LoadFile(set.c_str());
    const fs::path svt = scratch / "seed.svt";
    CFG_SaveSVT(svt.c_str());
    WriteFileSeed(dir / "settings-new", Prefixed({kSettingsKind}, ReadBytes(svt)), scratch);
    Bytes msg = ReadBytes(set);
    WriteFileSeed(dir / "message-0x11", Prefixed({kMessageKind}, msg), scratch);
    msg[0] = 0x12;
    WriteFileSeed(dir / "message-0x12", Prefixed({kMessageKind}, msg), scratch);

    // The old layout takes the new file's CAN database block and its CRC as they are.
    const Bytes block = ReadBytes(svt);
    Bytes old = OldImageFile(2044, 0x2008, 0x1226, 89);
    std::copy(block.begin() + 97, block.end(), old.begin() + 91);
    WriteFileSeed(dir / "settings-old", Prefixed({kSettingsKind}, old), scratch);
    WriteFileSeed(dir / "configuration", Prefixed({kConfigurationKind}, OldImageFile(97, 0x4131, 0x0101, 95)), scratch);
}

Bytes ConfigurationFrame(bool newLayout)
{
    std::uint8_t image[kImageAreaSize] = {};
    const std::size_t size = newLayout ? kImageNewSize : kImageOldSize;
    (newLayout ? CFG_GetData : CFG_GetOldData)(image);
    Bytes data{0x04};
    data.insert(data.end(), image, image + size);
    const std::uint16_t crc = Crc(image, size);
    data.push_back(static_cast<std::uint8_t>(crc >> 8));
    data.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return escapeFrame(data);
}

Bytes Stream(std::uint8_t mode, std::uint8_t pace, const std::vector<Bytes>& frames)
{
    Bytes b{mode, pace};
    for (const Bytes& f : frames) b.insert(b.end(), f.begin(), f.end());
    return b;
}

void ResponseSeeds(const fs::path& out)
{
    const fs::path dir = out / "fuzz_msg_handler";
    ExampleRecords();
    const Bytes version18 = escapeFrame({0x09, 'F', '1', '8', 'S', 'I', 'M', 'a', '1'});
    const Bytes version17 = escapeFrame({0x09, 'F', '1', '7', 'S', 'I', 'M', 'a', '1'});
    const Bytes ack = escapeFrame({0x03, 0x00});
    const Bytes debug = escapeFrame({0x05, 0x01});
    Bytes testData{0x06, 0, 0, 0, 1, 0, 0x2C, 0x6F, 0, 1, 0x0A, 0x00, 0x05, 0x00, 0xFF, 0xF6, 0x81, 0x01, 0, 0, 3};
    testData.resize(29, 0);
    const Bytes garbage = {0xEE, 0x5A, 0xA5, 0x00, 0xFF, kLineFeed};
    std::uint8_t image[kImageAreaSize] = {};
    CFG_GetData(image);
    const std::uint16_t crc = Crc(image, kImageNewSize);
    const Bytes crcFrame =
        escapeFrame({0x07, static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc & 0xFF)});

    Write(dir / "connect-new", Stream(kCheckPort | kNewLayout, kWholeBurst, {version18, ConfigurationFrame(true)}));
    Write(dir / "connect-old", Stream(kCheckPort, kWholeBurst, {version17, ConfigurationFrame(false)}));
    Write(dir / "read-split", Stream(kNewLayout, kByteByByte, {ConfigurationFrame(true)}));
    Write(dir / "write-ack", Stream(kNewLayout | kWritePending, kWholeBurst, {ConfigurationFrame(true), ack}));
    Write(dir / "verify", Stream(kNewLayout, kWholeBurst, {crcFrame}));
    Write(dir / "test-data", Stream(kNewLayout | kDebugOpen, 2, {debug, escapeFrame(testData), escapeFrame(testData)}));
    Write(dir / "garbage-between", Stream(kNewLayout, 1, {garbage, ack, garbage, crcFrame}));
    // Longer than the receive ring and without a line feed until its end: discarded whole.
    Bytes junk(1500, 0x5A);
    junk.push_back(kLineFeed);
    Write(dir / "junk-over-ring", Stream(kNewLayout, kWholeBurst, {junk, ack, junk, crcFrame}));
}

void ScriptSeeds(const fs::path& out)
{
    const fs::path dir = out / "fuzz_script";
    const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    Write(dir / "session",
          text("# a session\r\nset MAIN_COM_PORT 1\ncommit MAIN_CONNECT_BUTTON\n"
               "wait-log Open COM 2000\nexpect MAIN_CRUISE_SPEED1 50\nset MAIN_CAN_MSG_NAME  two words \n"
               "press onWriteProgram\nwait 100\nwait-log ACK\n"));
    Write(dir / "files", text("file a.svt\nfile\nfile a.msg b.msg\npress onOpenFile\ndump out.json\n"
                              "screenshot DIAG d.png\nquit\n"));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds CORPUS-FOLDER\n");
        return 2;
    }
    StartFuzzPanels();
    std::string scratch = (fs::temp_directory_path() / "kesta-seeds-XXXXXX").string();
    if (!mkdtemp(scratch.data())) return 1;
    FileSeeds(argv[1], scratch);
    ResponseSeeds(argv[1]);
    ScriptSeeds(argv[1]);
    fs::remove_all(scratch);
    return 0;
}
