// The main panel's message log as a test sees it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/KestaService.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

// Every line of MAIN_MESSAGE_LOG, newest first, as shown (time stamps included).
inline std::vector<std::string> RawLogLines()
{
    int count = 0;
    GetNumTextBoxLines(apData_pmain, MAIN_MESSAGE_LOG, &count);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line;
        GetTextBoxLine(apData_pmain, MAIN_MESSAGE_LOG, i, line);
        lines.push_back(line);
    }
    return lines;
}

// The status texts of the log, newest first, without their "HH:MM:SS " stamps.
inline std::vector<std::string> LogTexts()
{
    constexpr std::size_t kStamp = 9;
    std::vector<std::string> texts;
    for (const std::string& line : RawLogLines()) texts.push_back(line.size() >= kStamp ? line.substr(kStamp) : line);
    return texts;
}

// LogTexts, with the path after "Backup -> " left out: for tests that check which lines
// come, not where the backup went.
inline std::vector<std::string> LogTextsWithoutBackupPaths()
{
    constexpr std::string_view kBackup = "Backup -> ";
    std::vector<std::string> texts = LogTexts();
    for (std::string& t : texts)
        if (t.starts_with(kBackup)) t = kBackup;
    return texts;
}

inline void ClearLog() { ResetTextBox(apData_pmain, MAIN_MESSAGE_LOG, ""); }
