// The configuration's files and blocks: the device image of the current configuration, the
// CAN database block, and the settings (.svt), configuration (.ccs) and CAN message (.msg)
// files, read into and written from configuration values. The commands that put a file on
// the panel are in panels/funConfigure.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/config.h"

inline constexpr int kCanBlockSize = 1951;

// 1 while the settings file being read is in the old layout.
extern std::uint16_t bOldver;

// Encodes the current configuration into the new 86-byte image; out must hold 88 bytes (the
// last two stay 0).
void CFG_GetData(std::uint8_t* out);
// Encodes the old 80-byte image; out must hold 88 bytes (80..87 stay 0).
void CFG_GetOldData(std::uint8_t* out);
// Decodes a new image into the current configuration, objEXT included.
void CFG_SetData(std::uint8_t* in);
// Decodes an old image; objEXT keeps its values.
void CFG_SetOldData(std::uint8_t* in);
// Encodes the current CAN message database into the 1951-byte block at out.
void CFG_GetExt(std::uint8_t* out);

// The CAN database block of sets, and back. Decoding replaces sets; a block that claims more
// than 24 sets gives 24.
void CFG_EncodeCanBlock(const CanDatabase& sets, std::uint8_t* out);
void CFG_DecodeCanBlock(const std::uint8_t* in, CanDatabase& sets);

// The port setting kept in settings and configuration files.
struct FilePort {
    bool present = false;  // the file kind keeps one
    int port = 0;
    int baudRate = 0;
};
// Reads a ".svt" or ".ccs" file into value: the image lies over value's records (an old
// layout keeps the fields it lacks), a settings file also replaces value's CAN sets, and
// value's source names the file. Only a regular file is read. 1 when read, else 0 with
// the reason in CFG_LastError and value untouched. port receives the file's port setting
// and oldLayout whether a settings file was of the old layout (set even when its checks
// then fail); either may be null.
int CFG_ReadFile(const char* path, Config& value, FilePort* port = nullptr, bool* oldLayout = nullptr);
// Writes value as a settings file with the port number. 1 on success, 0 on any failure (an
// existing file is then left as it was, and no temporary file is left). A symbolic link is
// followed to the file it names, which is written (created when missing).
int CFG_WriteSettings(const char* path, const Config& value, int port);
// Writes a settings file that holds image (size kImageNewSize or kImageOldSize, the layout of
// the file following it) byte for byte, with the port number and CAN sets given. 1 on
// success, 0 on any failure (an existing file is then left as it was).
int CFG_WriteImageSettings(const char* path, const std::uint8_t* image, int size, int port, const CanDatabase& sets);

// A CAN message file: the format byte, then a set's 57-byte body (mode and four signals).
inline constexpr std::uint8_t kMsgFormat = 0x11;
inline constexpr std::uint8_t kMsgFormatAlt = 0x12;  // read by the open command only
using CanSetBody = std::array<std::uint8_t, kCanSetBodySize>;
// Reads a CAN message file's set body. 1 when read; 0 with the reason in CFG_LastError:
// the system's, "File format error" (a format byte other than 0x11, or 0x12 when accepted),
// "File format error2" (too short).
int CFG_ReadCanMessage(const char* path, bool acceptFormat12, CanSetBody& body);
// Writes body as a CAN message file (format 0x11, with its CRC), as CFG_WriteSettings does.
int CFG_WriteCanMessage(const char* path, const CanSetBody& body);
// The name a set imported from path takes: the file's base name without its last four
// characters, cut to fit.
std::string CFG_SetNameFromPath(const char* path);

// Reads the configuration of a ".svt" or ".ccs" file that passes the checks of loading it, as
// it would lie over the current configuration (an old layout keeps the fields it lacks), and
// encodes it as a new image into image (88 bytes). Changes nothing else. 1 when read, else 0
// (the reason in CFG_LastError).
int CFG_ReadConfigImage(const char* path, std::uint8_t* image);
// Writes a settings file that holds image byte for byte, with the port setting and the CAN
// message database of now (CFG_WriteImageSettings).
int CFG_SaveImageSVT(const char* path, const std::uint8_t* image, int size);

// Why the last load, import or save failed, for the operator: the system's reason ("No such
// file or directory", "File too large", ...) or what was wrong with the file ("not a valid
// settings file", "File format error"). Empty after a success.
const std::string& CFG_LastError();
// Sets the reason CFG_LastError gives; returns 0, for the callers' "return fail".
int CFG_Fail(std::string why);
