// The message log: what the tool did and what the controller answered, line by line, for
// the operator. The core writes to it; the main panel shows it (and keeps its own rule of
// how many lines its box holds), and anything else may read the session's lines.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

// Lines the log keeps, oldest dropped first: a long session of a streaming controller
// must not grow without bound.
inline constexpr std::size_t kLogKeptLines = 5000;

// Adds "HH:MM:SS text" (local time); a line is cut to 299 bytes.
void LOG_Add(std::string_view text);
// Adds line as it is, without a time stamp.
void LOG_AddUnstamped(std::string_view line);
// The lines of this session, oldest first (at most kLogKeptLines).
const std::deque<std::string>& LOG_Lines();
// Forgets every line. The observer stays.
void LOG_Clear();
// Sets the function called with each line as it is added. Null calls nothing.
void LOG_SetObserver(void (*observer)(const std::string& line));
