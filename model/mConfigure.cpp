#include "model/mConfigure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "app/globals.h"
#include "link/uCRC.h"
#include "link/uRS232Link.h"
#include "model/byteOrder.h"
#include "model/mCANdatabase.h"
#include "model/records.h"
#include "panels/funCAN.h"
#include "panels/funUtility.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

std::uint16_t bOldver;

namespace {

// ---- device image --------------------------------------------------------------------

// One field of the device image: a run of single bytes copied as they are, or a 16-bit
// field stored most significant byte first.
struct ImageField {
    int offset;
    int size;  // bytes in the image
    std::uint8_t* bytes = nullptr;
    std::uint16_t* word = nullptr;

    constexpr ImageField(int at, std::uint8_t& b) : offset(at), size(1), bytes(&b) {}
    template <std::size_t N>
    constexpr ImageField(int at, std::uint8_t (&run)[N]) : offset(at), size(N), bytes(run)
    {
    }
    constexpr ImageField(int at, std::uint16_t& w) : offset(at), size(2), word(&w) {}
};

// Short name for the four CAN signals, to keep their rows readable.
constexpr CanSignal (&sig)[4] = objCAN.canSignal;

// Bytes 15, 16, 20, 44 and 79 hold bit fields; they travel whole through their union
// byte so that bits the tool does not interpret pass through unchanged.
// clang-format off
constexpr ImageField kImageLayout[] = {
    {0, objPedal.pedalType},
    {1, objPedal.p10},
    {3, objPedal.p11},
    {5, objPedal.p20},
    {7, objPedal.p21},
    {9, objPedal.spare9},
    {10, objPedal.limitSpeedD},
    {12, objPPM.ppmWord},
    {14, objPPM.ppmByte2},
    {15, objPPM.ppmByte3},
    {16, objPPM.ppmByte4},
    {17, objPPM.ppmByte5},
    {18, objPPM.ppmByte6},
    {19, objPPM.ppmByte7},
    {20, objCM.cmByte0},
    {21, objCM.cmByte1},
    {22, objCM.cruiseSpeed1},
    {24, objCM.cruiseSpeed2},
    {26, objCM.cruiseSpeed3},
    {28, objCM.switchWindow},
    {36, objSPDLMT.features},
    {37, objSPDLMT.limitSpeed},
    {39, objSPDLMT.limitSpeedB},
    {41, objSPDLMT.limitSpeedC},
    {43, objSPDLMT.limitFlags7},
    {44, objCAN.canFlags},
    {45, sig[0].idHigh}, {47, sig[0].idLow}, {49, sig[0].mb}, {50, sig[0].lb}, {51, sig[0].res},
    {53, sig[1].idHigh}, {55, sig[1].idLow}, {57, sig[1].mb}, {58, sig[1].lb}, {59, sig[1].res},
    {61, sig[2].idHigh}, {63, sig[2].idLow}, {65, sig[2].mb}, {66, sig[2].lb}, {67, sig[2].res},
    {69, sig[3].idHigh}, {71, sig[3].idLow}, {73, sig[3].mb}, {74, sig[3].lb}, {75, sig[3].res},
    {77, objCAN.canPresent},
    {78, objCAN.canChoice},
    {79, objCAN.rpmFlags},
};
// clang-format on

// The new image's extension, after the old image's 80 bytes.
constexpr ImageField kImageExtLayout[] = {
    {80, objEXT.p30},
    {82, objEXT.p31},
    {84, objEXT.extWord4},
};

// Every byte from `from` to `to` - 1 belongs to exactly one field, in order.
constexpr bool tilesExactly(std::span<const ImageField> layout, int from, int to)
{
    int next = from;
    for (const ImageField& f : layout) {
        if (f.offset != next) return false;
        next += f.size;
    }
    return next == to;
}
static_assert(tilesExactly(kImageLayout, 0, kImageOldSize));
static_assert(tilesExactly(kImageExtLayout, kImageOldSize, kImageNewSize));

void encodeFields(std::span<const ImageField> layout, std::uint8_t* out)
{
    for (const ImageField& f : layout) {
        if (f.word) {
            out[f.offset] = static_cast<std::uint8_t>(*f.word >> 8);
            out[f.offset + 1] = static_cast<std::uint8_t>(*f.word & 0xFF);
        } else {
            std::memcpy(out + f.offset, f.bytes, static_cast<std::size_t>(f.size));
        }
    }
}

void decodeFields(std::span<const ImageField> layout, const std::uint8_t* in)
{
    for (const ImageField& f : layout) {
        if (f.word)
            *f.word = static_cast<std::uint16_t>((in[f.offset] << 8) | in[f.offset + 1]);
        else
            std::memcpy(f.bytes, in + f.offset, static_cast<std::size_t>(f.size));
    }
}

// ---- CAN database block ----------------------------------------------------------------
//
// 1951 bytes: byte 0 is the number of sets (a value above 24 is read as 24), followed by
// 25 slots of 78 bytes; slot 0 is unused and zero, slot s holds database entry s, and
// slots beyond the count are zero. Inside a slot:
//   0..19        name, NUL-terminated, at most 19 characters
//   20           mode byte (canMode)
//   21 + 14k     signal k (k = 0..3) in the 14-byte CAN message file record layout
//   77           zero
// Bytes 20..76 are the same 57 bytes that follow the name in an import record and the
// format byte in a CAN message file, so one signal encoding serves all three.
constexpr int kBlockSlotSize = 78;
constexpr int kBlockSlotNameSize = 20;
constexpr int kBlockSlotBodyOffset = kBlockSlotNameSize;
static_assert(1 + (kCanDatabaseMax + 1) * kBlockSlotSize == kCanBlockSize);
static_assert(kBlockSlotBodyOffset + kCanSetBodySize <= kBlockSlotSize);

template <typename Byte>
Byte* blockSlot(Byte* block, int s)
{
    return block + 1 + s * kBlockSlotSize;
}

}  // namespace

void CFG_GetData(std::uint8_t* out)
{
    std::memset(out, 0, kImageAreaSize);
    encodeFields(kImageLayout, out);
    encodeFields(kImageExtLayout, out);
}

void CFG_GetOldData(std::uint8_t* out)
{
    std::memset(out, 0, kImageAreaSize);
    encodeFields(kImageLayout, out);
}

void CFG_SetData(std::uint8_t* in)
{
    decodeFields(kImageLayout, in);
    decodeFields(kImageExtLayout, in);
}

void CFG_SetOldData(std::uint8_t* in) { decodeFields(kImageLayout, in); }

void CFG_GetExt(std::uint8_t* out)
{
    std::memset(out, 0, kCanBlockSize);
    const int count = std::min<int>(CAMData.count, kCanDatabaseMax);
    out[0] = static_cast<std::uint8_t>(count);
    std::array<std::uint8_t, kCanImportRecordSize> rec{};
    for (int s = 1; s <= count; ++s) {
        CAM_GetRecord(s, rec.data());
        std::uint8_t* slot = blockSlot(out, s);
        // The record's name is NUL-terminated; the slot keeps what fits of it in 19 bytes.
        const char* name = reinterpret_cast<const char*>(rec.data());
        const auto nameLength = CAM_NameFit({name, strnlen(name, kCanNameSize)}, kBlockSlotNameSize - 1);
        std::memcpy(slot, rec.data(), nameLength);
        std::memcpy(slot + kBlockSlotBodyOffset, rec.data() + kCanNameSize, kCanSetBodySize);
    }
}

void CFG_SetExt(std::uint8_t* in)
{
    fCan_ClearListItem();
    const int count = std::min<int>(in[0], kCanDatabaseMax);
    std::array<std::uint8_t, kCanImportRecordSize> rec{};
    for (int s = 1; s <= count; ++s) {
        const std::uint8_t* slot = blockSlot(in, s);
        rec.fill(0);
        std::memcpy(rec.data(), slot, kBlockSlotNameSize - 1);
        std::memcpy(rec.data() + kCanNameSize, slot + kBlockSlotBodyOffset, kCanSetBodySize);
        if (!CAM_HasRoom()) break;
        const int item = CAMData.count + 1;
        InsertListItem(apData_pmain, MAIN_CAN_LIST, -1, reinterpret_cast<const char*>(rec.data()), item);
        CAM_Import(item, rec.data());
    }
}

// ---- files ------------------------------------------------------------------------------
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Why the last load or save failed, for CFG_LastError.
std::string lastError;

int fail(std::string why)
{
    lastError = std::move(why);
    return 0;
}

// Reads up to size bytes of a regular file; -1 (with the reason kept) when it cannot be
// opened or is no regular file, since a FIFO or a device could keep a read waiting.
int readFile(const char* path, std::span<std::uint8_t> out)
{
    FileHandle f(OpenRegularFile(path, lastError));
    if (!f) return -1;
    return static_cast<int>(std::fread(out.data(), 1, out.size(), f.get()));
}

std::uint16_t fileCrc(const std::uint8_t* data, int count)
{
    CRC_Init();
    return CRC_Handler(data, static_cast<std::uint8_t>(count));
}

// Header fields shared by settings and configuration files.
constexpr int kMagicOffset = 0;
constexpr int kMarkOffset = 2;  // layout mark, or version of a configuration file
constexpr int kPortOffset = 4;
constexpr int kBaudOffset = 5;
constexpr int kFileImageOffset = 7;
constexpr std::uint16_t kSavedBaudRate = 19200;
// mkstemp's pattern after a temporary file's name.
constexpr std::string_view kTempSuffix = ".XXXXXX";
// As many links as the system itself follows before it gives up with ELOOP.
constexpr int kMaxSymlinkHops = 40;

// The block CRC covers the count, slots 0 and 1 and two bytes of slot 2, no more.
constexpr int kBlockCrcSpan = 159;

struct SettingsLayout {
    std::uint16_t magic;
    std::uint16_t mark;
    int headerSize;  // bytes covered by the header CRC, which follows them
    void (*decodeImage)(std::uint8_t*);
    std::uint16_t oldver;

    constexpr int blockOffset() const { return headerSize + 2; }
    constexpr int fileSize() const { return blockOffset() + kCanBlockSize + 2; }
};
constexpr SettingsLayout kSettingsNew{0x2011, 0x1206, 95, CFG_SetData, 0};
constexpr SettingsLayout kSettingsOld{0x2008, 0x1226, 89, CFG_SetOldData, 1};
static_assert(kSettingsNew.fileSize() == 2050 && kSettingsOld.fileSize() == 2044);
static_assert(kFileImageOffset + kImageAreaSize == kSettingsNew.headerSize);

constexpr std::uint16_t kConfigMagic = 0x4131;  // the characters "1A"
constexpr std::uint16_t kConfigVersion = 0x0101;
constexpr int kConfigHeaderSize = 95;
constexpr int kConfigFileSize = kConfigHeaderSize + 2;
static_assert(kSettingsNew.headerSize <= 255 && kConfigHeaderSize <= 255 && kBlockCrcSpan <= 255);

constexpr std::uint8_t kMsgFormat = 0x11;
constexpr std::uint8_t kMsgFormatAlt = 0x12;       // read by the open command only
constexpr int kMsgDataSize = 1 + kCanSetBodySize;  // format byte, mode byte, four signals
constexpr int kMsgFileSize = kMsgDataSize + 2;
constexpr std::size_t kExtensionLength = 4;
constexpr std::string_view kCanListFull = "CAN message list is full (24 sets): delete a set before adding another";
constexpr const char* kNotSettings = "not a valid settings file";
constexpr const char* kNotConfiguration = "not a valid configuration file";
constexpr const char* kUnknownKind = "not a .svt, .ccs or .msg file";
constexpr const char* kFormatError = "File format error";
constexpr const char* kFormatError2 = "File format error2";

void takePortSetting(const std::uint8_t* header)
{
    RS232Data.port = header[kPortOffset];
    RS232Data.baudRate = getLe16(header + kBaudOffset);
}

void refreshPanel()
{
    fUTI_SetObj2Table();
    fCan_UpdateCANTable();
}

using SettingsBytes = std::array<std::uint8_t, kSettingsNew.fileSize()>;
using ConfigurationBytes = std::array<std::uint8_t, kConfigFileSize>;

// The length alone tells the layouts apart.
const SettingsLayout* settingsLayout(int got)
{
    return got >= kSettingsNew.fileSize() ? &kSettingsNew : got >= kSettingsOld.fileSize() ? &kSettingsOld : nullptr;
}

bool settingsValid(SettingsBytes& file, const SettingsLayout& layout)
{
    std::uint8_t* block = file.data() + layout.blockOffset();
    if (getLe16(file.data() + kMagicOffset) != layout.magic || getLe16(file.data() + kMarkOffset) != layout.mark)
        return false;
    if (fileCrc(file.data(), layout.headerSize) != getLe16(file.data() + layout.headerSize)) return false;
    return fileCrc(block, kBlockCrcSpan) == getLe16(block + kCanBlockSize);
}

bool configurationValid(const ConfigurationBytes& file, int got)
{
    if (got < kConfigFileSize) return false;
    if (getLe16(file.data() + kMagicOffset) != kConfigMagic || getLe16(file.data() + kMarkOffset) != kConfigVersion)
        return false;
    return fileCrc(file.data(), kConfigHeaderSize) == getLe16(file.data() + kConfigHeaderSize);
}

int loadSettings(const char* path)
{
    bOldver = 0;
    SettingsBytes file{};
    const int got = readFile(path, file);
    if (got < 0) return 0;
    const SettingsLayout* layout = settingsLayout(got);
    if (!layout) return fail(kNotSettings);
    bOldver = layout->oldver;
    if (!settingsValid(file, *layout)) return fail(kNotSettings);
    std::uint8_t* block = file.data() + layout->blockOffset();

    // An open port keeps the setting it was opened with.
    if (!RS232Data.isOpen) takePortSetting(file.data());
    layout->decodeImage(file.data() + kFileImageOffset);
    CFG_SetExt(block);
    refreshPanel();
    return 1;
}

int loadConfiguration(const char* path)
{
    ConfigurationBytes file{};
    const int got = readFile(path, file);
    if (got < 0) return 0;
    if (!configurationValid(file, got)) return fail(kNotConfiguration);

    takePortSetting(file.data());
    CFG_SetOldData(file.data() + kFileImageOffset);
    refreshPanel();
    return 1;
}

// The open command reports every file it could not take at once, so the reasons are kept
// and no popup is shown here.
int loadCanMessage(const char* path) { return CFG_ImportMSG(path, {true, {}, true}); }

struct FileKind {
    std::string_view extension;  // compared case-sensitively
    int (*load)(const char*);
};
constexpr FileKind kFileKinds[] = {
    {".msg", loadCanMessage},
    {".ccs", loadConfiguration},
    {".svt", loadSettings},
};

// The set takes the file's base name without its extension: for a file in the current
// directory that is the path without the directory, as the operator sees it listed.
std::string setNameFromPath(const char* path)
{
    std::string name = std::filesystem::path(path).filename().string();
    if (name.size() > kExtensionLength) name.resize(name.size() - kExtensionLength);
    name.resize(CAM_NameFit(name, kCanNameSize - 1));
    return name;
}

// The file a save writes: path itself, or the end of its chain of symbolic links, so that
// the link stays and its target is written (created, when the link dangles). Empty with
// the reason kept when the chain does not end.
std::filesystem::path saveTarget(const char* path)
{
    namespace fs = std::filesystem;
    fs::path target(path);
    for (int hops = 0; hops < kMaxSymlinkHops; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec))) return target;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    lastError = std::strerror(ELOOP);
    return {};
}

// Writes bytes (filled by build once the file exists) to path without ever leaving a
// partly written file there: the data goes to a new file in the same folder, which
// replaces the target only after every write has succeeded. 1 on success, 0 otherwise
// (the target untouched, the new file removed, the reason kept).
template <typename Build>
int saveReplacing(const char* path, std::span<const std::uint8_t> bytes, Build build)
{
    if (!path || !*path) return fail(std::strerror(ENOENT));
    const std::filesystem::path target = saveTarget(path);
    if (target.empty()) return 0;

    // The temporary name must fit wherever the final name fits: the name is cut to leave
    // room for the suffix that mkstemp fills in.
    const std::string name = target.filename().string();
    std::string temp =
        (target.parent_path() / name.substr(0, CAM_NameFit(name, NAME_MAX - kTempSuffix.size()))).string() +
        std::string(kTempSuffix);
    const int fd = mkstemp(temp.data());
    if (fd < 0) return fail(std::strerror(errno));
    // Give the new file the permissions the replaced one had, or those of a plain create.
    struct stat old {};
    mode_t mode = 0;
    if (stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    (void)fchmod(fd, mode);

    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        const int why = errno;
        close(fd);
        std::remove(temp.c_str());
        return fail(std::strerror(why));
    }
    build();
    // The first error is the one the operator can act on (EFBIG, ENOSPC, EIO ...).
    errno = 0;
    bool ok =
        std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    int why = ok ? 0 : errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) == 0) return 1;
    if (ok) why = errno;
    std::remove(temp.c_str());
    return fail(why ? std::strerror(why) : "cannot be written");
}

int panelNumber(int control)
{
    int value = 0;
    GetCtrlVal(apData_pmain, control, value);
    return value;
}

std::uint16_t panelHex(int control)
{
    char text[64] = "";
    GetCtrlVal(apData_pmain, control, text);
    return static_cast<std::uint16_t>(fUTI_GetH2L(text) & 0xFFFF);
}

}  // namespace

const std::string& CFG_LastError() { return lastError; }

int CFG_LoadFile(const char* path)
{
    lastError.clear();
    if (!path) return fail(kUnknownKind);
    const std::string_view p(path);
    if (p.size() < kExtensionLength) return fail(kUnknownKind);
    const std::string_view extension = p.substr(p.size() - kExtensionLength);
    for (const FileKind& kind : kFileKinds)
        if (kind.extension == extension) return kind.load(path);
    return fail(kUnknownKind);
}

int CFG_ImportMSG(const char* path, const MsgImportRule& rule)
{
    lastError.clear();
    if (!path) return fail(std::strerror(ENOENT));
    std::array<std::uint8_t, kMsgDataSize> file{};
    const int got = readFile(path, file);
    if (got < 0) return 0;
    const bool formatOk = got >= 1 && (file[0] == kMsgFormat || (rule.acceptFormat12 && file[0] == kMsgFormatAlt));
    const char* formatFault = !formatOk ? kFormatError : got < kMsgDataSize ? kFormatError2 : nullptr;
    if (formatFault) {
        if (!rule.popupTitle.empty()) MessagePopup(rule.popupTitle, formatFault);
        return fail(formatFault);
    }
    // List item n pairs with database entry n, so neither takes a set the other cannot.
    if (!CAM_HasRoom()) {
        if (!rule.popupTitle.empty()) fUTI_ShowMessage(kCanListFull);
        return fail(std::string(kCanListFull));
    }

    const std::string name = setNameFromPath(path);
    std::array<std::uint8_t, kCanImportRecordSize> rec{};
    std::memcpy(rec.data(), name.data(), name.size());
    std::memcpy(rec.data() + kCanNameSize, file.data() + 1, kCanSetBodySize);
    const int item = CAMData.count + 1;
    InsertListItem(apData_pmain, MAIN_CAN_LIST, -1, name, item);
    CAM_Import(item, rec.data());
    if (rule.selectNewItem) SetCtrlIndex(apData_pmain, MAIN_CAN_LIST, item);
    fCan_UpdateCANTable();
    return 1;
}

// Writes a settings file of the layout; fillImage puts the image into the header's image
// area once the file exists, after the port has been noted.
template <typename FillImage>
int saveSettings(const char* path, const SettingsLayout& layout, FillImage fillImage)
{
    lastError.clear();
    SettingsBytes file{};
    const std::span<const std::uint8_t> bytes(file.data(), static_cast<std::size_t>(layout.fileSize()));
    return saveReplacing(path, bytes, [&file, &layout, &fillImage] {
        std::uint8_t* p = file.data();
        putLe16(p + kMagicOffset, layout.magic);
        putLe16(p + kMarkOffset, layout.mark);
        p[kPortOffset] = static_cast<std::uint8_t>(RS232Data.port & 0xFF);
        putLe16(p + kBaudOffset, kSavedBaudRate);
        fillImage(p + kFileImageOffset);
        putLe16(p + layout.headerSize, fileCrc(p, layout.headerSize));
        std::uint8_t* block = p + layout.blockOffset();
        CFG_GetExt(block);
        putLe16(block + kCanBlockSize, fileCrc(block, kBlockCrcSpan));
    });
}

int CFG_SaveSVT(const char* path)
{
    return saveSettings(path, kSettingsNew, [](std::uint8_t* image) {
        fUTI_SetTable2Obj();
        // The 88-byte area ends in two zero bytes, exactly filling the header to its CRC.
        CFG_GetData(image);
    });
}

int CFG_SaveImageSVT(const char* path, const std::uint8_t* image, int size)
{
    if (!image || (size != kImageNewSize && size != kImageOldSize)) return 0;
    const SettingsLayout& layout = size == kImageNewSize ? kSettingsNew : kSettingsOld;
    // The area after the image stays zero, as in a file the tool saves.
    return saveSettings(
        path, layout, [image, size](std::uint8_t* area) { std::memcpy(area, image, static_cast<std::size_t>(size)); });
}

int CFG_ReadConfigImage(const char* path, std::uint8_t* image)
{
    if (!path || !image) return 0;
    const std::string_view p(path);
    const ConfigRecords kept = REC_Keep();
    lastError.clear();
    int read = 0;
    if (p.ends_with(".svt")) {
        SettingsBytes file{};
        const int got = readFile(path, file);
        const SettingsLayout* layout = got < 0 ? nullptr : settingsLayout(got);
        if (layout && settingsValid(file, *layout)) {
            layout->decodeImage(file.data() + kFileImageOffset);
            read = 1;
        } else if (got >= 0) {
            fail(kNotSettings);
        }
    } else if (p.ends_with(".ccs")) {
        ConfigurationBytes file{};
        const int got = readFile(path, file);
        if (configurationValid(file, got)) {
            CFG_SetOldData(file.data() + kFileImageOffset);
            read = 1;
        } else if (got >= 0) {
            fail(kNotConfiguration);
        }
    } else {
        fail(kUnknownKind);
    }
    if (read) CFG_GetData(image);
    REC_Restore(kept);
    return read;
}

int CFG_SaveMSG(const char* path)
{
    lastError.clear();
    std::array<std::uint8_t, kMsgFileSize> file{};
    return saveReplacing(path, file, [&file] {
        file[0] = kMsgFormat;
        fUTI_SetTable2Obj();
        CFG_GetCANMSG(file.data());
        putLe16(file.data() + kMsgDataSize, fileCrc(file.data(), kMsgDataSize));
    });
}

void CFG_GetCANMSG(std::uint8_t* buf)
{
    buf[1] = static_cast<std::uint8_t>(panelNumber(MAIN_CAN_FLAG0) & 0xFF);
    for (int k = 0; k < kCanSignalCount; ++k) {
        const CanSignalControls& c = kCanSignalControls[k];
        CanMsgSignal s{};
        s.inUse = static_cast<std::uint8_t>(panelNumber(c.enable) & 0xFF);
        s.id = panelHex(c.idLow);
        s.idHigh = panelHex(c.idHigh);
        s.mb = static_cast<std::uint8_t>(panelNumber(c.mb) & 0xFF);
        s.lb = static_cast<std::uint8_t>(panelNumber(c.lb) & 0xFF);
        s.res = static_cast<std::uint16_t>(panelNumber(c.res) & 0xFFFF);
        CAM_EncodeSignal(s, buf + 2 + k * kCanFileSignalSize);
    }
}
