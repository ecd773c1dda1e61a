// The operator's guide: where it is found, and F1 on the main panel showing it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kGuideTitle = "Operator's guide";

// Where the guide is looked for, in order, seen from the program's folder: the build tree's
// copy (docs/guide.md beside the program), then the installed documentation folder
// (../share/doc/kestaservice/guide.md for a program in .../bin).
std::vector<std::string> fHLP_GuidePlaces(std::string_view programDir);

// The first of those places that holds the guide as a regular file, or "".
std::string fHLP_FindGuide(std::string_view programDir);

// Shows the guide in its own window. When it cannot be found or read, a popup says so and
// names the places looked in.
void fHLP_ShowGuide();

// Binds the help key (F1) on the main panel to fHLP_ShowGuide. Needs the main panel loaded.
void fHLP_Init();
