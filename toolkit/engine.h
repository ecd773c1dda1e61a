// The engine's services to the rest of the toolkit and to the operator-script runner:
// event delivery, the quit state, and the program's files and folders.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Delivers event to the control's callback; after a commit, the commit observer runs too.
void DeliverEvent(int panel, int control, int event);

// True from QuitUserInterface until RunUserInterface has returned.
bool UiQuitRequested();

// The program's folder, and the installed data and module folders found from it (so that
// an installation under any prefix finds its own copy).
std::filesystem::path ProgramDir();
std::filesystem::path InstalledDataDir();
std::filesystem::path InstalledModuleDir();

// A relative name beside the program (the build tree, or a copy a technician put there on
// purpose), otherwise in installedDir; beside the program when in neither.
std::filesystem::path FindBesideProgramOr(const std::filesystem::path& name, const std::filesystem::path& installedDir);

// Reads a whole regular file of at most maxBytes into text; false with the reason in why
// when it cannot be opened or read, is no regular file, or is larger.
bool UiReadWholeFile(const std::filesystem::path& path, std::string& text, std::size_t maxBytes, std::string& why);

// Run-time options that a layer above the toolkit adds to the program (the operator
// scripts). take removes its options from the command line before Qt sees it, or returns
// false with the reason; start runs as the event loop starts; exitStatus is what
// RuntimeExitStatus returns. Unset members do nothing (and the status is 0).
struct RuntimeOptionsHook {
    std::function<bool(std::vector<std::string>& args, std::string& error)> take;
    std::function<void()> start;
    std::function<int()> exitStatus;
};
// Installs the hook; called before InitCVIRTE.
void SetRuntimeOptionsHook(RuntimeOptionsHook hook);
