#include "panels/funConfigure.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "link/uRS232Link.h"
#include "model/mCANdatabase.h"
#include "panels/funBackup.h"
#include "panels/funCAN.h"
#include "panels/funUtility.h"
#include "panels/panelHandles.h"
#include "protocol/mMessage.h"
#include "protocol/session.h"
#include "serial/comports.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace {

constexpr std::string_view kCanListFull = "CAN message list is full (24 sets): delete a set before adding another";

// MAIN_CAN_LIST item n stands for database entry n.
void showCanSets()
{
    const CanDatabase sets = CAMData;
    fCan_ClearListItem();
    for (int s = 1; s <= sets.count && s <= kCanDatabaseMax; ++s) {
        InsertListItem(apData_pmain, MAIN_CAN_LIST, -1, sets.entry[s].name, s);
        CAMData.entry[s] = sets.entry[s];
        CAMData.count = static_cast<std::uint8_t>(s);
    }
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

std::string portName(int port) { return "COM" + std::to_string(port); }

// The file's port moves neither an open connection nor the choice to a number this machine
// has no adapter for: a file made on another PC would otherwise leave Connect failing.
void takePort(const FilePort& port)
{
    const std::string stays = RS232Data.port > 0 ? portName(RS232Data.port) + " stays chosen" : "no port is chosen";
    if (RS232Data.isOpen) {
        if (port.port != RS232Data.port)
            fUTI_ShowMessage("The file's port " + portName(port.port) + " is not taken while connected; " + stays);
        return;
    }
    if (port.port == 0) return;  // the file names no port
    if (port.port != RS232Data.port && !ComHasAdapter(port.port)) {
        fUTI_ShowMessage("The file's port " + portName(port.port) + " has no adapter here; " + stays);
        return;
    }
    RS232Data.port = port.port;
    RS232Data.baudRate = port.baudRate;
}

// While a controller is connected, what in value does not suit its product is named before
// the file replaces the panel. True to go on.
bool suitsProduct(const Config& value)
{
    if (!SES_Connected()) return true;
    const std::vector<std::string> findings = CFG_CheckProduct(value, MSGData, value.source);
    if (findings.empty()) return true;
    std::string text =
        std::filesystem::path(value.source.path).filename().string() + " does not suit the connected controller:";
    for (const std::string& f : findings) text += "\n" + f;
    return ConfirmPopup("Another product", text + "\n\nOpen anyway?") == 1;
}

}  // namespace

void CFG_SetExt(std::uint8_t* in)
{
    CFG_DecodeCanBlock(in, CAMData);
    showCanSets();
}

int CFG_LoadFile(const char* path)
{
    const std::string_view p = path ? path : "";
    // The open command reports every file it could not take at once, so the reasons are kept
    // and no popup is shown here.
    if (p.ends_with(".msg")) return CFG_ImportMSG(path, {true, {}, true});

    Config value = CFG_Current();
    FilePort port;
    bool oldLayout = false;
    const int read = CFG_ReadFile(path, value, &port, &oldLayout);
    if (p.ends_with(".svt")) bOldver = oldLayout ? 1 : 0;
    if (!read) return 0;
    if (!suitsProduct(value)) return CFG_Fail(std::string(kOpenDeclined));
    if (port.present) takePort(port);
    const bool setsChanged = p.ends_with(".svt");
    // A file from the backup folder is a controller's configuration as it once arrived.
    const std::string backups = fBAK_BackupDir();
    std::error_code ec;
    if (!backups.empty() && std::filesystem::equivalent(std::filesystem::path(path).parent_path(), backups, ec))
        value.source.kind = ConfigSource::Kind::Backup;
    CFG_Current() = std::move(value);
    if (setsChanged) showCanSets();
    fUTI_SetObj2Table();
    fCan_UpdateCANTable();
    return 1;
}

int CFG_ImportMSG(const char* path, const MsgImportRule& rule)
{
    CanSetBody body{};
    if (!CFG_ReadCanMessage(path, rule.acceptFormat12, body)) {
        // A file that cannot be opened says nothing here; a malformed one says so.
        if (CFG_LastError().starts_with("File format error") && !rule.popupTitle.empty())
            MessagePopup(rule.popupTitle, CFG_LastError());
        return 0;
    }
    // List item n pairs with database entry n, so neither takes a set the other cannot.
    if (!CAM_HasRoom()) {
        if (!rule.popupTitle.empty()) fUTI_ShowMessage(kCanListFull);
        return CFG_Fail(std::string(kCanListFull));
    }

    const std::string name = CFG_SetNameFromPath(path);
    std::array<std::uint8_t, kCanImportRecordSize> rec{};
    std::memcpy(rec.data(), name.data(), name.size());
    std::memcpy(rec.data() + kCanNameSize, body.data(), kCanSetBodySize);
    const int item = CAMData.count + 1;
    InsertListItem(apData_pmain, MAIN_CAN_LIST, -1, name, item);
    CAM_Import(item, rec.data());
    if (rule.selectNewItem) SetCtrlIndex(apData_pmain, MAIN_CAN_LIST, item);
    fCan_UpdateCANTable();
    return 1;
}

int CFG_SaveSVT(const char* path)
{
    // The file keeps the port the link uses, not a number typed since.
    const int port = RS232Data.port;
    fUTI_SetTable2Obj();
    return CFG_WriteSettings(path, CFG_Current(), port);
}

int CFG_SaveMSG(const char* path)
{
    fUTI_SetTable2Obj();
    std::array<std::uint8_t, 1 + kCanSetBodySize> file{};
    CFG_GetCANMSG(file.data());
    CanSetBody body{};
    std::copy(file.begin() + 1, file.end(), body.begin());
    return CFG_WriteCanMessage(path, body);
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
