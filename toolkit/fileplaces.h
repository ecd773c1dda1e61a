// What the file popups remember between runs: the files the operator chose, newest first,
// kept in the user's settings ("KestaService/KestaService.conf" under $XDG_CONFIG_HOME).
// A popup starts in the folder of the newest file of its kinds and offers the recent ones.
//
// A kind of file is a name pattern of the form "*.svt"; a type list names one or more of
// them ("*.ccs; *.msg; *.svt"). Names are compared case-sensitively, as the file readers do.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct FilePopupKind {
    std::string_view pattern;      // "*.svt"
    std::string_view description;  // "Settings files"
};

// Tells the popups what each kind of file is called. The table must outlive the popups.
void RegisterFileKinds(std::span<const FilePopupKind> kinds);

// The popup's filters for a type list, in the dialog's own form, the first one chosen:
// "Settings files (*.svt)", then "All files (*)". Several kinds get a filter for all of
// them first, then one each. A kind nobody registered is called "Files".
std::vector<std::string> FileDialogFilters(std::string_view typeList);

// The folder a popup for typeList starts in: that of the newest recent file of those
// kinds while the folder exists, otherwise fallback when the user may write there,
// otherwise the current folder.
std::string FileDialogStartFolder(std::string_view typeList, std::string_view fallback);

// The recent files of typeList's kinds that still exist, newest first.
std::vector<std::string> RecentFiles(std::string_view typeList);

// Puts the chosen paths (made absolute) at the front of the recent files; each kind keeps
// its newest kRecentFilesPerKind.
inline constexpr int kRecentFilesPerKind = 10;
void RememberFiles(const std::vector<std::string>& paths);

// The toolkit's file dialog (FileSelectPopup, MultiFileSelectPopup): it starts where files of
// typeList's kinds were last chosen (else in defaultDirectory), lists the folders of the
// recent ones under "Recent Places" (its history) and in its sidebar, and, when it opens a
// file, has the newest one picked already. A defaultPattern that is not a wildcard is the
// proposed name. Returns the chosen paths; empty when cancelled. Needs the application.
std::vector<std::string> FileDialogAsk(std::string_view defaultDirectory, std::string_view defaultPattern,
                                       std::string_view typeList, std::string_view title, bool save, bool multi,
                                       bool restrictExtension);

// Forgets every recent file (the start state of a new user).
void ForgetRecentFiles();
