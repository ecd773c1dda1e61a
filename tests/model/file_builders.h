// The program state that loading a file may change, captured for before/after comparison,
// and the files to load (tests/model/file_bytes.h).
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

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

#include "app/KestaService.h"
#include "automation/inspect.h"
#include "link/uRS232Link.h"
#include "model/mCANdatabase.h"
#include "model/mConfigure.h"
#include "model/records.h"
#include "panels/funCAN.h"
#include "panels/funConfigure.h"
#include "panels/funUtility.h"
#include "serial/comports.h"
#include "tests/model/file_bytes.h"
#include "tests/support/kesta_panels.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

namespace files {

inline std::vector<std::string> ListLabels()
{
    int n = 0;
    GetNumListItems(apData_pmain, MAIN_CAN_LIST, &n);
    std::vector<std::string> labels(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) GetLabelFromIndex(apData_pmain, MAIN_CAN_LIST, i, labels[i]);
    return labels;
}

inline int ListIndex()
{
    int i = -1;
    GetCtrlIndex(apData_pmain, MAIN_CAN_LIST, &i);
    return i;
}

// Message log lines, oldest first, without their time stamps.
inline std::vector<std::string> LogLines()
{
    int n = 0;
    GetNumTextBoxLines(apData_pmain, MAIN_MESSAGE_LOG, &n);
    std::vector<std::string> lines;
    for (int i = n - 1; i >= 0; --i) {
        std::string line;
        GetTextBoxLine(apData_pmain, MAIN_MESSAGE_LOG, i, line);
        if (line.empty()) continue;
        lines.push_back(line.size() > 9 ? line.substr(9) : line);  // "HH:MM:SS "
    }
    return lines;
}

// Every control of the three panels as the panel dump shows it (value, items, dimming,
// visibility, labels, colours), except the message log, where a refusal may say why.
inline std::string ControlsDump()
{
    const QJsonDocument dump = QJsonDocument::fromJson(QByteArray::fromStdString(DumpPanels()));
    QJsonObject controls = dump.object()["controls"].toObject();
    controls.remove("MAIN_MESSAGE_LOG");
    return QJsonDocument(controls).toJson(QJsonDocument::Compact).toStdString();
}

// Everything a file load may change.
struct State {
    Bytes records;
    int port = 0, baudRate = 0;
    Bytes database;
    std::vector<std::string> list;
    int listIndex = 0;
    std::vector<std::string> panel;
    std::string controls;
    bool operator==(const State&) const = default;
};

inline State Capture()
{
    State s;
    auto add = [&s](const auto& rec) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&rec);
        s.records.insert(s.records.end(), p, p + sizeof rec);
    };
    add(objPedal), add(objPPM), add(objCM), add(objSPDLMT), add(objCAN), add(objEXT);
    s.port = RS232Data.port;
    s.baudRate = RS232Data.baudRate;
    s.database.push_back(CAMData.count);
    for (int e = 1; e <= CAMData.count; ++e) {
        std::array<std::uint8_t, kCanImportRecordSize> rec{};
        CAM_GetRecord(e, rec.data());
        s.database.insert(s.database.end(), rec.begin(), rec.end());
    }
    s.list = ListLabels();
    s.listIndex = ListIndex();
    for (int c : {MAIN_PEDAL_P10, MAIN_PEDAL_P30, MAIN_CRUISE_SPEED1, MAIN_LIMIT_SPEED, MAIN_CAN1_ID, MAIN_CAN1_ID2,
                  MAIN_CAN_MSG_NAME, MAIN_CAN_FLAG0})
        s.panel.push_back(CtrlText(apData_pmain, c));
    s.controls = ControlsDump();
    return s;
}

struct Popup {
    std::string title, text;
    bool operator==(const Popup&) const = default;
};
inline void PrintTo(const Popup& p, std::ostream* os) { *os << '"' << p.title << "\" / \"" << p.text << '"'; }

// Loads the panels, records popups and answers file popups from `chosen`; afterwards puts
// the current directory back, resets every global to its start value and shows that on the
// panel (empty CAN list, zero records).
class FilesTest : public ::testing::Test {
protected:
    // /dev/ttyS0 to /dev/ttyS15: the devices COM1 to COM16 stand for without an assignment.
    static std::vector<ComDevice> EveryLowPort()
    {
        std::vector<ComDevice> devices;
        for (int n = 0; n < 16; ++n) devices.push_back({"/dev/ttyS" + std::to_string(n), "", "", ""});
        return devices;
    }

    void SetUp() override
    {
        StartKestaPanels();
        // This machine has an adapter for every port the files name, so that a file's port is
        // taken while the link is closed, whatever the machine running the tests has.
        ComSetDeviceLister(EveryLowPort);
        savedDir_ = std::filesystem::current_path();
        fCan_ClearListItem();
        ResetTextBox(apData_pmain, MAIN_MESSAGE_LOG, "");
        PopupAnswerer answerer;
        answerer.message = [this](std::string_view title, std::string_view text) {
            popups.push_back({std::string(title), std::string(text)});
        };
        answerer.files = [this](std::string_view title, bool) {
            fileTitles.emplace_back(title);
            return chosen;
        };
        SetPopupAnswerer(answerer);
    }
    void TearDown() override
    {
        ClearPopupAnswerer();
        ComSetDeviceLister(nullptr);
        std::filesystem::current_path(savedDir_);
        KestaService_ResetState();
        fCan_ClearListItem();
        fUTI_SetObj2Table();
        ResetTextBox(apData_pmain, MAIN_MESSAGE_LOG, "");
    }

    // Loads a good settings file with two sets, so that "unchanged" means something.
    void LoadExample()
    {
        const auto path = dir / "example.svt";
        WriteFile(path, NewSettingsFile(ExampleImage(0x0123), Block({ExampleSet("Bus", 1), ExampleSet("Car", 2)})));
        ASSERT_EQ(CFG_LoadFile(path.c_str()), 1);
        popups.clear();
    }

    TempDir dir;
    std::vector<Popup> popups;
    std::vector<std::string> chosen;  // the answer to file popups; empty = cancelled
    std::vector<std::string> fileTitles;

private:
    std::filesystem::path savedDir_;
};

}  // namespace files
