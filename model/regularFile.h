// Opening a file that can be read to its end without waiting.
#pragma once

#include <cstdio>
#include <string>

// Opens path for reading if it is a regular file. Anything else (a FIFO, a device, a
// folder) is refused before a byte is read, so that no read can wait for a writer.
// Returns the stream (the caller closes it), or nullptr with the reason in why.
std::FILE* OpenRegularFile(const char* path, std::string& why);
