// The configuration commands that touch the panel: a file loaded onto it, CAN message sets
// added to its list, the panel saved as a file.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/mConfigure.h"

// Replaces the CAN message database and the sets of MAIN_CAN_LIST with the block's sets.
void CFG_SetExt(std::uint8_t* in);

// Reads a ".svt", ".ccs" or ".msg" file and applies it. 1 when read and applied, else 0
// (and nothing changed). Only a regular file is read: a FIFO, device or folder is refused
// before anything is read. A CAN message file is read as CFG_ImportMSG does, without its
// popups and log line: the caller reports CFG_LastError.
//
// The file's port number is taken only while no port is open, and only when this machine
// has an adapter for it; otherwise the log says which port stays chosen. While a controller
// is connected, a configuration that does not suit its product is named in a question; on
// no, 0 with CFG_LastError kOpenDeclined, and nothing changed.
int CFG_LoadFile(const char* path);
// CFG_LastError after the operator declined a file that does not suit the product.
inline constexpr std::string_view kOpenDeclined = "not opened: it does not suit the connected product";
// Writes the panel's configuration as a settings file. 1 on success, 0 on any failure
// (an existing file is then left as it was, and no temporary file is left). A symbolic
// link is followed to the file it names, which is written (created when missing).
int CFG_SaveSVT(const char* path);
// Writes the panel's CAN signals as a CAN message file, as CFG_SaveSVT does. 1 on success,
// 0 on failure.
int CFG_SaveMSG(const char* path);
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
