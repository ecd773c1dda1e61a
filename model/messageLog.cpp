/*
 * Keeps the session's log lines in a queue of bounded length and hands each new line to at most
 * one observer function. LOG_Add stamps the text with the local time before LOG_AddUnstamped
 * stores it.
 */
#include "model/messageLog.h"

#include <cstdio>
#include <ctime>

namespace {

// A log line is built in a fixed buffer; a longer message is cut to fit.
constexpr std::size_t kLogLineSize = 300;

std::deque<std::string> lines;
void (*lineObserver)(const std::string& line);

}  // namespace

void LOG_AddUnstamped(std::string_view line)
{
    // The line is cut to 299 bytes, the same length the stamped line's buffer allows, so stamped
    // and unstamped lines are cut alike.
    lines.emplace_back(line.substr(0, kLogLineSize - 1));
    if (lines.size() > kLogKeptLines) lines.pop_front();
    // The observer is given the stored line, already cut.
    if (lineObserver) lineObserver(lines.back());
}

void LOG_Add(std::string_view text)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char line[kLogLineSize];
    std::snprintf(line, sizeof line, "%02d:%02d:%02d %.*s", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(text.size()), text.data());
    LOG_AddUnstamped(line);
}

const std::deque<std::string>& LOG_Lines() { return lines; }
void LOG_Clear() { lines.clear(); }
void LOG_SetObserver(void (*observer)(const std::string& line)) { lineObserver = observer; }
