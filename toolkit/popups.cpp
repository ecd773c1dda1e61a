// Message, question and file popups, and the answerer through which tests and operator
// scripts answer them without a window.
#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <optional>

#include "toolkit/fileplaces.h"
#include "toolkit/registry.h"
#include "toolkit/reviewdialog.h"

namespace {

// Messages with more lines than this show only the first ones, and the whole text goes to the
// details.
constexpr qsizetype kPopupLinesShown = 20;

// Every MessagePopup call is recorded here before it is answered, whether by the answerer, stderr
// or a box. ConfirmPopup calls are not recorded.
std::vector<PopupRecord> gPopups;
// While set, the answerer takes the place of windows and of stderr.
std::optional<PopupAnswerer> gAnswerer;

// The answerer's files callback wins. A single selection is cut to its first path. Without an
// answerer, a dialog is shown only when an application object exists; otherwise the result is
// empty. An empty typeList falls back to the pattern.
std::vector<std::string> askFiles(std::string_view defaultDirectory, std::string_view defaultPattern,
                                  std::string_view typeList, std::string_view title, bool save, bool multi,
                                  bool restrictExtension)
{
    std::vector<std::string> paths;
    if (gAnswerer && gAnswerer->files) {
        paths = gAnswerer->files(title, multi);
        if (!multi && paths.size() > 1) paths.resize(1);
    } else if (QCoreApplication::instance()) {
        paths = FileDialogAsk(defaultDirectory, defaultPattern, typeList.empty() ? defaultPattern : typeList, title,
                              save, multi, restrictExtension);
    }
    // Nothing is remembered for a cancelled choice (no paths, or an empty first path).
    if (!paths.empty() && !paths.front().empty()) RememberFiles(paths);
    return paths;
}

}  // namespace

int MessagePopup(std::string_view title, std::string_view message)
{
    gPopups.push_back({std::string(title), std::string(message)});
    if (gAnswerer && gAnswerer->message) {
        gAnswerer->message(title, message);
        return 0;
    }
    // With no application object at all, the message goes to stderr as "title: message".
    if (!QCoreApplication::instance()) {
        std::fprintf(stderr, "%.*s: %.*s\n", int(title.size()), title.data(), int(message.size()), message.data());
        return 0;
    }
    // A long message (a list of files, say) shows its start; the whole text scrolls in the
    // details, so the box never grows past the screen.
    const QString text = QtText(message);
    const QStringList lines = text.split('\n');
    QMessageBox box(QMessageBox::NoIcon, QtText(title), text, QMessageBox::Ok);
    if (lines.size() > kPopupLinesShown) {
        box.setText(lines.mid(0, kPopupLinesShown).join('\n') + "\n...");
        box.setDetailedText(text);
    }
    box.exec();
    return 0;
}

int ConfirmPopup(std::string_view title, std::string_view message, bool unansweredYes)
{
    // With an answerer set, no box or stderr is used. An answerer without confirm gives the
    // unanswered default. The result is 1 for yes and 0 for no.
    if (gAnswerer) {
        if (!gAnswerer->confirm) return unansweredYes ? 1 : 0;
        return gAnswerer->confirm(title, message, unansweredYes) ? 1 : 0;
    }
    if (!QCoreApplication::instance()) {
        std::fprintf(stderr, "%.*s: %.*s (%s)\n", int(title.size()), title.data(), int(message.size()), message.data(),
                     unansweredYes ? "yes" : "no");
        return unansweredYes ? 1 : 0;
    }
    QMessageBox box(QMessageBox::Question, QtText(title), QtText(message), QMessageBox::Yes | QMessageBox::No);
    // No is the default button, so pressing Enter declines.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? 1 : 0;
}

// Intro "Apply?", warning "late" and row Rate 5 to 7 Hz with note "limit" give "Apply?\n!
// late\nRate: 5 -> 7 Hz (limit)".
std::string ReviewText(std::string_view intro, const std::vector<std::string>& warnings,
                       const std::vector<ReviewRow>& rows)
{
    std::string text(intro);
    for (const std::string& w : warnings) text += "\n! " + w;
    for (const ReviewRow& r : rows) {
        text += "\n" + r.label + ": " + r.before + " -> " + r.after;
        if (!r.unit.empty()) text += " " + r.unit;
        if (!r.note.empty()) text += " (" + r.note + ")";
    }
    return text;
}

int ReviewPopup(std::string_view title, std::string_view intro, const std::vector<std::string>& warnings,
                const std::vector<ReviewRow>& rows, std::string_view yesText, bool unansweredYes)
{
    // True only for a widget application; a bare QCoreApplication has no windows to show.
    const bool windows = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    // With an answerer, an image of the dialog is saved under a non-empty name from questionImage,
    // and the answer still comes from ConfirmPopup.
    if (gAnswerer && gAnswerer->questionImage && windows) {
        if (const std::string image = gAnswerer->questionImage(); !image.empty())
            ReviewDialogSave(title, intro, warnings, rows, yesText, image);
    }
    if (gAnswerer || !windows) return ConfirmPopup(title, ReviewText(intro, warnings, rows), unansweredYes);
    return ReviewDialogAsk(title, intro, warnings, rows, yesText) ? 1 : 0;
}

// The unnamed integer parameters are ignored. Returns 1 with chosenPath set, or 0 with chosenPath
// left as it was.
int FileSelectPopup(std::string_view defaultDirectory, std::string_view defaultPattern, std::string_view typeList,
                    std::string_view title, int buttonKind, int, int restrictExtension, int, int,
                    std::string& chosenPath)
{
    const std::vector<std::string> paths = askFiles(defaultDirectory, defaultPattern, typeList, title,
                                                    buttonKind == VAL_SAVE_BUTTON, false, restrictExtension != 0);
    if (paths.empty() || paths.front().empty()) return 0;
    chosenPath = paths.front();
    return 1;
}

// A null count gives UIE_BAD_ARGUMENT. Otherwise paths is replaced even when empty, and both
// *count and the result equal its size.
int MultiFileSelectPopup(std::string_view defaultDirectory, std::string_view defaultPattern, std::string_view typeList,
                         std::string_view title, int, int, int, int* count, std::vector<std::string>& paths)
{
    if (!count) return UIE_BAD_ARGUMENT;
    paths = askFiles(defaultDirectory, defaultPattern, typeList, title, false, true, false);
    *count = static_cast<int>(paths.size());
    return *count;
}

// A new answerer replaces the previous one. Clearing it brings back windows, or stderr without an
// application.
void SetPopupAnswerer(PopupAnswerer answerer) { gAnswerer = std::move(answerer); }
void ClearPopupAnswerer() { gAnswerer.reset(); }

const std::vector<PopupRecord>& GetPopupHistory() { return gPopups; }
