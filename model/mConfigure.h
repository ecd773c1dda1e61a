// The device image codec (records <-> controller image, both layouts), the CAN database
// block, and the settings, configuration and CAN message files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kImageNewSize = 86;
inline constexpr int kImageOldSize = 80;
inline constexpr int kImageAreaSize = 88;  // encoders clear this much
inline constexpr int kCanBlockSize = 1951;

// 1 while the settings file being read is in the old layout.
extern std::uint16_t bOldver;

// Encodes the records into the new 86-byte image; out must hold 88 bytes (the last two stay 0).
void CFG_GetData(std::uint8_t* out);
// Encodes the old 80-byte image; out must hold 88 bytes (80..87 stay 0).
void CFG_GetOldData(std::uint8_t* out);
// Decodes a new image into every record, objEXT included. May rewrite the buffer.
void CFG_SetData(std::uint8_t* in);
// Decodes an old image; objEXT keeps its values. May rewrite the buffer.
void CFG_SetOldData(std::uint8_t* in);
// Encodes the CAN message database into the 1951-byte block at out.
void CFG_GetExt(std::uint8_t* out);
// Replaces the CAN message database and the sets of MAIN_CAN_LIST with the block's sets.
void CFG_SetExt(std::uint8_t* in);

// Reads a ".svt", ".ccs" or ".msg" file and applies it. 1 when read and applied, else 0
// (and nothing changed). Only a regular file is read: a FIFO, device or folder is refused
// before anything is read. A CAN message file is read as CFG_ImportMSG does, without its
// popups and log line: the caller reports CFG_LastError.
int CFG_LoadFile(const char* path);
// Writes the panel's configuration as a settings file. 1 on success, 0 on any failure
// (an existing file is then left as it was, and no temporary file is left). A symbolic
// link is followed to the file it names, which is written (created when missing).
int CFG_SaveSVT(const char* path);
// Writes a settings file that holds image (size kImageNewSize or kImageOldSize, the layout of
// the file following it) byte for byte, with the port setting and the CAN message database
// of now. 1 on success, 0 on any failure (an existing file is then left as it was).
int CFG_SaveImageSVT(const char* path, const std::uint8_t* image, int size);
// Reads the configuration of a ".svt" or ".ccs" file that passes the checks of loading it, as
// it would lie over the records as they are now (an old layout keeps the fields it lacks),
// and encodes it as a new image into image (88 bytes). Changes nothing else: no record, no
// panel, no port setting, no CAN database. 1 when read, else 0 (the reason in CFG_LastError).
int CFG_ReadConfigImage(const char* path, std::uint8_t* image);
// Writes the panel's CAN signals as a CAN message file, as CFG_SaveSVT does. 1 on success,
// 0 on failure.
int CFG_SaveMSG(const char* path);
// Why the last load, import or save above returned 0, for the operator: the system's
// reason ("No such file or directory", "File too large", ...) or what was wrong with the
// file ("not a valid settings file", "File format error"). Empty after a success.
const std::string& CFG_LastError();
// Fills bytes 1..57 of a 60-byte CAN message file image from the panel's CAN controls.
void CFG_GetCANMSG(std::uint8_t* buf);

// How a CAN message file is taken into the database: the open command also reads format
// 0x12 and selects the new list item; the import command does neither.
struct MsgImportRule {
    bool acceptFormat12;
    std::string_view popupTitle;  // title of the "File format error" popups; empty: no popup
                                  // nor log line, the caller reports CFG_LastError
    bool selectNewItem;
};
// Reads a CAN message file and appends its set to MAIN_CAN_LIST and the database, named
// after the file (base name without its last four characters). Returns 1 when the set
// was added; 0 when the file cannot be opened (silently), is malformed (a popup), or the
// database is full (one log line). On 0 nothing has changed.
int CFG_ImportMSG(const char* path, const MsgImportRule& rule);
