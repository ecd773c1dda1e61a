// Help for the operator: the help key on a panel, and a window that shows a Markdown
// document (the operator's guide) with its pictures.
#pragma once

#include <string_view>

// Calls action whenever the platform's help key (F1 on Linux desktops) is pressed while
// panel's window is the active one. Returns 0, or UIE_BAD_PANEL.
int SetPanelHelpAction(int panel, void (*action)());

// Shows the Markdown file at path in a window of its own titled title, pictures named
// relative to the file included; links to web pages open in the desktop's browser. A
// second call brings the same window to the front with the file read again. Returns 0, or
// UIE_FILE when the file cannot be read.
int ShowDocument(std::string_view path, std::string_view title);
