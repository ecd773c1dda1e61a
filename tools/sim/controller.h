// The simulated controller: its stored configuration, its answers to the tool's requests and
// the test records it streams while debugging.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "model/mConfigure.h"
#include "tools/sim/options.h"
#include "tools/sim/wire.h"

namespace sim {

// The controller's state.
struct Controller {
    std::array<std::uint8_t, kImageAreaSize> image{};
    bool streaming = false;
    std::uint32_t recordCount = 0;
    bool crcCorrupted = false;
    bool flooded = false;
    bool drifted = false;
    bool versionAnswered = false;
};

// Fills image (kImageAreaSize bytes) with the built-in configuration. Sets the global
// configuration records on the way.
void builtInImage(std::uint8_t* image);

// Reads the new-layout image of the settings file at path into image (kImageNewSize bytes).
// Returns false, with the reason on stderr, when the file is no such settings file.
bool loadSettingsImage(const std::string& path, std::uint8_t* image);

// SIGUSR1: changes one byte of the stored configuration, if the signal has come.
void applyRequestedChange(Controller& c);

// Sends the next test record, as the fault shapes it.
void sendTestRecord(const Port& port, const Options& o, Controller& c);

// Takes every complete request from the front of the inbox, logging each on log (when not
// null) and answering it; with --pace, not before it has had the time to cross the line. An
// incomplete request stays in the inbox.
void takeRequests(Inbox& inbox, const Port& port, const Options& o, Controller& c, std::FILE* log);

}  // namespace sim
