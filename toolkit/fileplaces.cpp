/*
 * Keeps a newest-first list of chosen files in the user's QSettings and uses it to fill the
 * toolkit's file dialog. A type list is first split into patterns, and each pattern becomes a
 * filename ending to match. Filters, recent files and the start folder are each built from those
 * patterns. FileDialogAsk uses all three to set up one QFileDialog. RememberFiles writes the list
 * back, newest first, and keeps a limited number per extension, so every reader can take the first
 * match as the newest. RegisterFileKinds supplies the names shown in the filters.
 */
#include "toolkit/fileplaces.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <map>

#include <unistd.h>

#include "toolkit/registry.h"

namespace {

constexpr const char* kSettingsOrganisation = "KestaService";
constexpr const char* kSettingsApplication = "KestaService";
constexpr const char* kRecentKey = "recentFiles/paths";
constexpr std::string_view kAllFiles = "All files (*)";
constexpr std::string_view kUnnamedKind = "Files";
constexpr std::string_view kAllSupported = "All supported files";

// Only a view of the caller's table. Until RegisterFileKinds is called it is empty, and every
// pattern is then described as "Files".
std::span<const FilePopupKind> gKinds;

// Opens a new settings object on each call, so reads and writes always go through the same
// organisation, application and key.
QSettings openSettings() { return QSettings(kSettingsOrganisation, kSettingsApplication); }

// "*.ccs; *.msg;*.svt" -> {"*.ccs", "*.msg", "*.svt"}
std::vector<std::string> patternsOf(std::string_view typeList)
{
    std::vector<std::string> patterns;
    std::string token;
    // The loop runs one step past the end and treats that step as a ';', so the last token is
    // flushed as well. For example, "*.ccs; *.msg;*.svt;*.ccs" gives three patterns, because the
    // repeated "*.ccs" is dropped.
    for (std::size_t i = 0; i <= typeList.size(); ++i) {
        const char c = i < typeList.size() ? typeList[i] : ';';
        if (c == ';' || c == ' ' || c == '\t') {
            if (!token.empty() && std::find(patterns.begin(), patterns.end(), token) == patterns.end())
                patterns.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    return patterns;
}

// The ending a pattern asks for (".svt" for "*.svt"); "" for one that takes every name.
std::string endingOf(const std::string& pattern)
{
    // A pattern without a leading '*' is its own ending, so "notes.txt" matches any name that ends
    // with it.
    if (pattern == "*" || pattern == "*.*") return {};
    return pattern.starts_with('*') ? pattern.substr(1) : pattern;
}

bool matchesAny(const std::filesystem::path& path, const std::vector<std::string>& patterns)
{
    const std::string name = path.filename().string();
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
        const std::string ending = endingOf(p);
        // The name must be longer than the ending, so a file named only ".svt" does not match
        // "*.svt". The empty ending of "*" matches every non-empty name.
        return name.size() > ending.size() && name.ends_with(ending);
    });
}

std::string described(const std::string& pattern)
{
    for (const FilePopupKind& k : gKinds)
        if (k.pattern == pattern) return std::string(k.description) + " (" + pattern + ")";
    return std::string(kUnnamedKind) + " (" + pattern + ")";
}

std::vector<std::filesystem::path> storedPaths()
{
    std::vector<std::filesystem::path> paths;
    // The stored order is newest first because RememberFiles writes the newly chosen paths at the
    // front.
    for (const QString& p : openSettings().value(kRecentKey).toStringList()) paths.emplace_back(p.toStdString());
    return paths;
}

}  // namespace

void RegisterFileKinds(std::span<const FilePopupKind> kinds) { gKinds = kinds; }

std::vector<std::string> FileDialogFilters(std::string_view typeList)
{
    const std::vector<std::string> patterns = patternsOf(typeList);
    std::vector<std::string> filters;
    // With several kinds, "*.ccs; *.svt" gives "All supported files (*.ccs *.svt)" first. A single
    // kind gets no such combined filter.
    if (patterns.size() > 1) {
        std::string all;
        for (const std::string& p : patterns) all += (all.empty() ? "" : " ") + p;
        filters.push_back(std::string(kAllSupported) + " (" + all + ")");
    }
    for (const std::string& p : patterns)
        if (!endingOf(p).empty()) filters.push_back(described(p));
    filters.emplace_back(kAllFiles);
    return filters;
}

std::vector<std::string> RecentFiles(std::string_view typeList)
{
    const std::vector<std::string> patterns = patternsOf(typeList);
    std::vector<std::string> recent;
    std::error_code ec;
    for (const std::filesystem::path& p : storedPaths())
        if (matchesAny(p, patterns) && std::filesystem::is_regular_file(p, ec)) recent.push_back(p.string());
    return recent;
}

std::string FileDialogStartFolder(std::string_view typeList, std::string_view fallback)
{
    // A saved file may be gone while its folder is still the place the operator works in.
    const std::vector<std::string> patterns = patternsOf(typeList);
    std::error_code ec;
    // Because the list is newest first, the first match whose folder still exists decides the
    // start folder.
    for (const std::filesystem::path& p : storedPaths())
        if (matchesAny(p, patterns) && std::filesystem::is_directory(p.parent_path(), ec))
            return p.parent_path().string();
    // An installed program's own folder (/usr/bin) is no place for the operator's files:
    // then start where the program was started, as the default settings file does.
    if (!fallback.empty() && ::access(std::string(fallback).c_str(), W_OK | X_OK) == 0 &&
        std::filesystem::is_directory(fallback, ec))
        return std::string(fallback);
    const std::filesystem::path here = std::filesystem::current_path(ec);
    // If even the current folder cannot be found, the dialog starts in the home folder.
    return ec ? QDir::homePath().toStdString() : here.string();
}

void RememberFiles(const std::vector<std::string>& paths)
{
    if (paths.empty()) return;
    std::vector<std::filesystem::path> list;
    std::error_code ec;
    for (const std::string& p : paths) {
        // Making the path absolute and normal means "./a/../b.svt" and "/x/b.svt" for the same
        // file are stored once. A path that cannot be made absolute is dropped.
        const std::filesystem::path absolute = std::filesystem::absolute(p, ec).lexically_normal();
        if (!ec && !absolute.empty()) list.push_back(absolute);
    }
    // The older entries come after the new ones, and any path chosen again is skipped, so choosing
    // it again moves it to the front.
    for (const std::filesystem::path& p : storedPaths())
        if (std::find(list.begin(), list.end(), p) == list.end()) list.push_back(p);

    std::map<std::string, int> perKind;
    QStringList kept;
    for (const std::filesystem::path& p : list)
        if (++perKind[p.extension().string()] <= kRecentFilesPerKind)
            kept.push_back(QString::fromStdString(p.string()));
    openSettings().setValue(kRecentKey, kept);
}

void ForgetRecentFiles() { openSettings().remove(kRecentKey); }

std::vector<std::string> FileDialogAsk(std::string_view defaultDirectory, std::string_view defaultPattern,
                                       std::string_view typeList, std::string_view title, bool save, bool multi,
                                       bool restrictExtension)
{
    QStringList filters;
    for (const std::string& f : FileDialogFilters(typeList)) filters.push_back(QtText(f));
    // Built from the same stored list that RecentFiles reads, so the start folder and the recent
    // folders agree while the files exist.
    const QString start = QtText(FileDialogStartFolder(typeList, defaultDirectory));
    QFileDialog dialog(nullptr, QtText(title), start);
    dialog.setNameFilters(filters);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving takes any name. Opening takes only files that exist: one file, or several when multi
    // is set.
    dialog.setFileMode(save ? QFileDialog::AnyFile : (multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    const std::vector<std::string> recent = RecentFiles(typeList);
    QStringList folders;
    QList<QUrl> sidebar = dialog.sidebarUrls();
    // Each recent folder is added once to the history and once to the sidebar, even when several
    // recent files share it, in the order of the newest file in each.
    for (const std::string& f : recent) {
        const QString folder = QFileInfo(QtText(f)).absolutePath();
        if (folders.contains(folder)) continue;
        folders.push_back(folder);
        if (!sidebar.contains(QUrl::fromLocalFile(folder))) sidebar.push_back(QUrl::fromLocalFile(folder));
    }
    dialog.setHistory(folders);
    dialog.setSidebarUrls(sidebar);
    const QString pattern = QtText(defaultPattern);
    const bool wildcard = pattern.startsWith(QStringLiteral("*."));
    // "*.svt" gives the suffix "svt", which the dialog adds to a typed name that has no ending.
    if (save && restrictExtension && wildcard) dialog.setDefaultSuffix(pattern.mid(2));
    // A proposed name wins. Otherwise, when opening, the newest recent file is preselected, but
    // only if its folder is the one the dialog starts in.
    if (!pattern.isEmpty() && !wildcard)
        dialog.selectFile(pattern);
    else if (!save && !recent.empty() && folders.front() == start)
        dialog.selectFile(QtText(recent.front()));
    // Cancelling returns nothing. The recent list is not updated here.
    if (dialog.exec() != QDialog::Accepted) return {};
    std::vector<std::string> paths;
    for (const QString& f : dialog.selectedFiles()) paths.push_back(StdText(f));
    return paths;
}
