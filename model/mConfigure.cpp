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

#include "link/uCRC.h"
#include "link/uRS232Link.h"
#include "model/byteOrder.h"
#include "model/mCANdatabase.h"
#include "model/records.h"
#include "model/regularFile.h"

std::uint16_t bOldver;

namespace {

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

void CFG_GetData(std::uint8_t* out) { CFG_Encode(CFG_Current(), ImageLayout::New, out); }
void CFG_GetOldData(std::uint8_t* out) { CFG_Encode(CFG_Current(), ImageLayout::Old, out); }
void CFG_SetData(std::uint8_t* in) { CFG_Decode(CFG_Current(), ImageLayout::New, in); }
void CFG_SetOldData(std::uint8_t* in) { CFG_Decode(CFG_Current(), ImageLayout::Old, in); }
void CFG_GetExt(std::uint8_t* out) { CFG_EncodeCanBlock(CAMData, out); }

void CFG_EncodeCanBlock(const CanDatabase& sets, std::uint8_t* out)
{
    std::memset(out, 0, kCanBlockSize);
    const int count = std::min<int>(sets.count, kCanDatabaseMax);
    out[0] = static_cast<std::uint8_t>(count);
    std::array<std::uint8_t, kCanImportRecordSize> rec{};
    for (int s = 1; s <= count; ++s) {
        CAM_GetRecord(sets, s, rec.data());
        std::uint8_t* slot = blockSlot(out, s);
        // The record's name is NUL-terminated; the slot keeps what fits of it in 19 bytes.
        const char* name = reinterpret_cast<const char*>(rec.data());
        const auto nameLength = CAM_NameFit({name, strnlen(name, kCanNameSize)}, kBlockSlotNameSize - 1);
        std::memcpy(slot, rec.data(), nameLength);
        std::memcpy(slot + kBlockSlotBodyOffset, rec.data() + kCanNameSize, kCanSetBodySize);
    }
}

void CFG_DecodeCanBlock(const std::uint8_t* in, CanDatabase& sets)
{
    sets.count = 0;
    const int count = std::min<int>(in[0], kCanDatabaseMax);
    std::array<std::uint8_t, kCanImportRecordSize> rec{};
    for (int s = 1; s <= count; ++s) {
        const std::uint8_t* slot = blockSlot(in, s);
        rec.fill(0);
        std::memcpy(rec.data(), slot, kBlockSlotNameSize - 1);
        std::memcpy(rec.data() + kCanNameSize, slot + kBlockSlotBodyOffset, kCanSetBodySize);
        CAM_Import(sets, rec.data());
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
    ImageLayout image;
    std::uint16_t oldver;

    constexpr int blockOffset() const { return headerSize + 2; }
    constexpr int fileSize() const { return blockOffset() + kCanBlockSize + 2; }
};
constexpr SettingsLayout kSettingsNew{0x2011, 0x1206, 95, ImageLayout::New, 0};
constexpr SettingsLayout kSettingsOld{0x2008, 0x1226, 89, ImageLayout::Old, 1};
static_assert(kSettingsNew.fileSize() == 2050 && kSettingsOld.fileSize() == 2044);
static_assert(kFileImageOffset + kImageAreaSize == kSettingsNew.headerSize);

constexpr std::uint16_t kConfigMagic = 0x4131;  // the characters "1A"
constexpr std::uint16_t kConfigVersion = 0x0101;
constexpr int kConfigHeaderSize = 95;
constexpr int kConfigFileSize = kConfigHeaderSize + 2;
static_assert(kSettingsNew.headerSize <= 255 && kConfigHeaderSize <= 255 && kBlockCrcSpan <= 255);

constexpr int kMsgDataSize = 1 + kCanSetBodySize;  // format byte, mode byte, four signals
constexpr int kMsgFileSize = kMsgDataSize + 2;
constexpr std::size_t kExtensionLength = 4;
constexpr const char* kNotSettings = "not a valid settings file";
constexpr const char* kNotConfiguration = "not a valid configuration file";
constexpr const char* kUnknownKind = "not a .svt, .ccs or .msg file";
constexpr const char* kFormatError = "File format error";
constexpr const char* kFormatError2 = "File format error2";

FilePort portSetting(const std::uint8_t* header) { return {true, header[kPortOffset], getLe16(header + kBaudOffset)}; }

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
    if (CRC_Of(file.data(), static_cast<std::uint8_t>(layout.headerSize)) != getLe16(file.data() + layout.headerSize))
        return false;
    return CRC_Of(block, static_cast<std::uint8_t>(kBlockCrcSpan)) == getLe16(block + kCanBlockSize);
}

bool configurationValid(const ConfigurationBytes& file, int got)
{
    if (got < kConfigFileSize) return false;
    if (getLe16(file.data() + kMagicOffset) != kConfigMagic || getLe16(file.data() + kMarkOffset) != kConfigVersion)
        return false;
    return CRC_Of(file.data(), static_cast<std::uint8_t>(kConfigHeaderSize)) ==
           getLe16(file.data() + kConfigHeaderSize);
}

int readSettings(const char* path, Config& value, FilePort& port, bool& oldLayout)
{
    SettingsBytes file{};
    const int got = readFile(path, file);
    if (got < 0) return 0;
    const SettingsLayout* layout = settingsLayout(got);
    if (!layout) return fail(kNotSettings);
    oldLayout = layout->oldver != 0;
    if (!settingsValid(file, *layout)) return fail(kNotSettings);
    port = portSetting(file.data());
    CFG_Decode(value, layout->image, file.data() + kFileImageOffset);
    CFG_DecodeCanBlock(file.data() + layout->blockOffset(), value.canSets);
    return 1;
}

int readConfiguration(const char* path, Config& value, FilePort& port, bool&)
{
    ConfigurationBytes file{};
    const int got = readFile(path, file);
    if (got < 0) return 0;
    if (!configurationValid(file, got)) return fail(kNotConfiguration);
    port = portSetting(file.data());
    CFG_Decode(value, ImageLayout::Old, file.data() + kFileImageOffset);
    return 1;
}

struct FileKind {
    std::string_view extension;  // compared case-sensitively
    int (*read)(const char*, Config&, FilePort&, bool&);
};
constexpr FileKind kFileKinds[] = {
    {".ccs", readConfiguration},
    {".svt", readSettings},
};

// The set takes the file's base name without its extension: for a file in the current
// directory that is the path without the directory, as the operator sees it listed.
}  // namespace

std::string CFG_SetNameFromPath(const char* path)
{
    std::string name = std::filesystem::path(path).filename().string();
    if (name.size() > kExtensionLength) name.resize(name.size() - kExtensionLength);
    name.resize(CAM_NameFit(name, kCanNameSize - 1));
    return name;
}

namespace {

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

}  // namespace

const std::string& CFG_LastError() { return lastError; }
int CFG_Fail(std::string why) { return fail(std::move(why)); }

int CFG_ReadFile(const char* path, Config& value, FilePort* port, bool* oldLayout)
{
    lastError.clear();
    FilePort filePort;
    bool old = false;
    int read = 0;
    if (!path) {
        fail(kUnknownKind);
    } else {
        const std::string_view p(path);
        const FileKind* kind = nullptr;
        for (const FileKind& k : kFileKinds)
            if (p.size() >= kExtensionLength && p.substr(p.size() - kExtensionLength) == k.extension) kind = &k;
        if (!kind) {
            fail(kUnknownKind);
        } else {
            // Read over a copy, so that a file refused half-way leaves the value as it was.
            Config copy = value;
            read = kind->read(path, copy, filePort, old);
            if (read) {
                copy.source = {ConfigSource::Kind::File, {}, path, old ? ImageLayout::Old : ImageLayout::New};
                value = std::move(copy);
            }
        }
    }
    if (port) *port = filePort;
    if (oldLayout) *oldLayout = old;
    return read;
}

int CFG_ReadCanMessage(const char* path, bool acceptFormat12, CanSetBody& body)
{
    lastError.clear();
    if (!path) return fail(std::strerror(ENOENT));
    std::array<std::uint8_t, kMsgDataSize> file{};
    const int got = readFile(path, file);
    if (got < 0) return 0;
    const bool formatOk = got >= 1 && (file[0] == kMsgFormat || (acceptFormat12 && file[0] == kMsgFormatAlt));
    if (!formatOk) return fail(kFormatError);
    if (got < kMsgDataSize) return fail(kFormatError2);
    std::copy(file.begin() + 1, file.end(), body.begin());
    return 1;
}

// Writes a settings file of the layout; fillImage puts the image into the header's image
// area once the file exists.
template <typename FillImage>
int saveSettings(const char* path, const SettingsLayout& layout, int port, const CanDatabase& sets, FillImage fillImage)
{
    lastError.clear();
    SettingsBytes file{};
    const std::span<const std::uint8_t> bytes(file.data(), static_cast<std::size_t>(layout.fileSize()));
    return saveReplacing(path, bytes, [&] {
        std::uint8_t* p = file.data();
        putLe16(p + kMagicOffset, layout.magic);
        putLe16(p + kMarkOffset, layout.mark);
        p[kPortOffset] = static_cast<std::uint8_t>(port & 0xFF);
        putLe16(p + kBaudOffset, kSavedBaudRate);
        fillImage(p + kFileImageOffset);
        putLe16(p + layout.headerSize, CRC_Of(p, static_cast<std::uint8_t>(layout.headerSize)));
        std::uint8_t* block = p + layout.blockOffset();
        CFG_EncodeCanBlock(sets, block);
        putLe16(block + kCanBlockSize, CRC_Of(block, static_cast<std::uint8_t>(kBlockCrcSpan)));
    });
}

int CFG_WriteSettings(const char* path, const Config& value, int port)
{
    // The 88-byte area ends in two zero bytes, exactly filling the header to its CRC.
    return saveSettings(path, kSettingsNew, port, value.canSets,
                        [&value](std::uint8_t* image) { CFG_Encode(value, ImageLayout::New, image); });
}

int CFG_WriteImageSettings(const char* path, const std::uint8_t* image, int size, int port, const CanDatabase& sets)
{
    if (!image || (size != kImageNewSize && size != kImageOldSize)) return 0;
    const SettingsLayout& layout = size == kImageNewSize ? kSettingsNew : kSettingsOld;
    // The area after the image stays zero, as in a file the tool saves.
    return saveSettings(path, layout, port, sets, [image, size](std::uint8_t* area) {
        std::memcpy(area, image, static_cast<std::size_t>(size));
    });
}

int CFG_SaveImageSVT(const char* path, const std::uint8_t* image, int size)
{
    return CFG_WriteImageSettings(path, image, size, RS232Data.port, CAMData);
}

int CFG_ReadConfigImage(const char* path, std::uint8_t* image)
{
    if (!path || !image) return 0;
    Config value = CFG_Current();
    if (!CFG_ReadFile(path, value)) return 0;
    CFG_Encode(value, ImageLayout::New, image);
    return 1;
}

int CFG_WriteCanMessage(const char* path, const CanSetBody& body)
{
    lastError.clear();
    std::array<std::uint8_t, kMsgFileSize> file{};
    return saveReplacing(path, file, [&file, &body] {
        file[0] = kMsgFormat;
        std::copy(body.begin(), body.end(), file.begin() + 1);
        putLe16(file.data() + kMsgDataSize, CRC_Of(file.data(), static_cast<std::uint8_t>(kMsgDataSize)));
    });
}
