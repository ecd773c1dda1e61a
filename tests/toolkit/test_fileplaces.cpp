// Remembered places: each file popup starts where files of its kinds were last chosen, names
// its kinds in its filters, offers the recent files, and the recent files outlive the run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/KestaService.h"
#include "panels/funFile.h"
#include "panels/funProgram.h"
#include "panels/funDiag.h"
#include "tests/support/kesta_panels.h"
#include "toolkit/fileplaces.h"
#include "toolkit/userint.h"

namespace {

namespace fs = std::filesystem;

fs::path touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    return path;
}

class FilePlacesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartKestaPanels();
        ForgetRecentFiles();
        root = fs::temp_directory_path() / ("kesta-places-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override
    {
        ClearPopupAnswerer();
        ForgetRecentFiles();
        fs::remove_all(root);
    }
    fs::path root;
};

struct Shown {
    bool opened = false;
    std::string directory;
    std::vector<std::string> filters;
    std::vector<std::string> selected;
    std::vector<std::string> history;
};

// Runs action, which opens a real file dialog; notes what the dialog shows, then cancels it.
Shown watchDialog(const std::function<void()>& action)
{
    Shown shown;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        look.stop();
        shown.opened = true;
        shown.directory = dialog->directory().absolutePath().toStdString();
        for (const QString& f : dialog->nameFilters()) shown.filters.push_back(f.toStdString());
        for (const QString& f : dialog->selectedFiles()) shown.selected.push_back(f.toStdString());
        for (const QString& f : dialog->history()) shown.history.push_back(f.toStdString());
        dialog->reject();
    });
    look.start();
    action();
    return shown;
}

// Messages are swallowed; file popups open the real dialog.
void realFileDialogs()
{
    PopupAnswerer answerer;
    answerer.message = [](std::string_view, std::string_view) {};
    SetPopupAnswerer(answerer);
}

void commit(CtrlCallbackPtr callback) { callback(apData_pmain, 0, EVENT_COMMIT, nullptr, 0, 0); }

TEST_F(FilePlacesTest, FiltersNameEachKind)
{
    struct Case {
        const char* name;
        const char* typeList;
        std::vector<std::string> filters;
    } cases[] = {
        {"settings", "*.svt", {"Settings files (*.svt)", "All files (*)"}},
        {"configuration", "*.ccs", {"Configuration files (*.ccs)", "All files (*)"}},
        {"CAN messages", "*.msg", {"CAN message files (*.msg)", "All files (*)"}},
        {"recordings", "*.csv", {"Test data recordings (*.csv)", "All files (*)"}},
        {"open file",
         "*.ccs; *.msg; *.svt",
         {"All supported files (*.ccs *.msg *.svt)", "Configuration files (*.ccs)", "CAN message files (*.msg)",
          "Settings files (*.svt)", "All files (*)"}},
        {"unknown kind", "*.xyz", {"Files (*.xyz)", "All files (*)"}},
        {"nothing", "", {"All files (*)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileDialogFilters(c.typeList), c.filters);
    }
}

// Each dialog of the program, after files of every kind were used in folders of their own.
TEST_F(FilePlacesTest, EachDialogStartsWhereItsKindWasLastUsed)
{
    // Oldest first: the newest of the three Open File kinds is the settings file.
    const fs::path msg = touch(root / "can" / "bus.msg");
    const fs::path ccs = touch(root / "old" / "van.ccs");
    const fs::path csv = touch(root / "rec" / "run.csv");
    const fs::path png = touch(root / "pics" / "chart.png");
    const fs::path svt = touch(root / "settings" / "van.svt");
    for (const fs::path& p : {msg, ccs, csv, png, svt}) RememberFiles({p.string()});

    struct Case {
        const char* name;
        CtrlCallbackPtr callback;
        fs::path folder;
        std::string firstFilter;
        std::string selected;  // "" where the dialog proposes a name of its own or none
    } cases[] = {
        {"Open file", onOpenFile, root / "settings", "All supported files (*.ccs *.msg *.svt)", svt.string()},
        {"Save file", onSaveFile, root / "settings", "Settings files (*.svt)", ""},
        {"Compare with .svt", onLoadSVT, root / "settings", "Settings files (*.svt)", svt.string()},
        {"Compare with .ccs", onLoadCCS, root / "old", "Configuration files (*.ccs)", ccs.string()},
        {"Import CAN messages", onImportCAN, root / "can", "CAN message files (*.msg)", msg.string()},
        {"Open recording", onOpenRecording, root / "rec", "Test data recordings (*.csv)", csv.string()},
        {"Record", onRecord, root / "rec", "Test data recordings (*.csv)", ""},
        {"Save chart image", onSaveChartImage, root / "pics", "PNG images (*.png)", ""},
    };
    realFileDialogs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown shown = watchDialog([&] { commit(c.callback); });
        ASSERT_TRUE(shown.opened);
        EXPECT_EQ(shown.directory, c.folder.string());
        ASSERT_FALSE(shown.filters.empty());
        EXPECT_EQ(shown.filters.front(), c.firstFilter);
        EXPECT_EQ(shown.filters.back(), "All files (*)");
        EXPECT_NE(std::find(shown.history.begin(), shown.history.end(), c.folder.string()), shown.history.end());
        if (!c.selected.empty()) {
            EXPECT_EQ(shown.selected, std::vector<std::string>{c.selected});
        }
    }
}

TEST_F(FilePlacesTest, WithNothingRememberedADialogStartsInItsOwnFolder)
{
    realFileDialogs();
    std::string programDir;
    GetProjectDir(programDir);
    const Shown shown = watchDialog([] { commit(onSaveFile); });
    ASSERT_TRUE(shown.opened);
    EXPECT_EQ(shown.directory, programDir);
}

TEST_F(FilePlacesTest, FilesChosenInAPopupAreKeptNewestFirstInTheSettings)
{
    const fs::path first = touch(root / "a" / "first.msg");
    const fs::path second = touch(root / "b" / "second.msg");
    std::vector<std::vector<std::string>> answers = {{first.string()}, {second.string()}, {first.string()}};
    PopupAnswerer answerer;
    answerer.message = [](std::string_view, std::string_view) {};
    answerer.files = [&](std::string_view, bool) {
        auto next = answers.front();
        answers.erase(answers.begin());
        return next;
    };
    SetPopupAnswerer(answerer);
    for (int i = 0; i < 3; ++i) commit(onImportCAN);
    // Chosen again, a file moves to the front instead of showing twice.
    EXPECT_EQ(RecentFiles("*.msg"), (std::vector<std::string>{first.string(), second.string()}));
    EXPECT_EQ(FileDialogStartFolder("*.msg", "/fallback"), (root / "a").string());

    // Kept in the user's settings file, where the next run reads them.
    QSettings stored(QString::fromStdString(TestSettingsDir() + "/KestaService/KestaService.conf"),
                     QSettings::IniFormat);
    EXPECT_TRUE(stored.value("recentFiles/paths").toStringList().contains(QString::fromStdString(first.string())));
}

TEST_F(FilePlacesTest, EachKindKeepsItsNewestFilesAndGoneFilesAreNotOffered)
{
    const fs::path msg = touch(root / "can" / "keep.msg");
    RememberFiles({msg.string()});
    std::vector<fs::path> settings;
    for (int i = 0; i < kRecentFilesPerKind + 2; ++i) {
        settings.push_back(touch(root / "s" / ("v" + std::to_string(i) + ".svt")));
        RememberFiles({settings.back().string()});
    }
    const std::vector<std::string> recent = RecentFiles("*.svt");
    ASSERT_EQ(recent.size(), std::size_t(kRecentFilesPerKind));
    EXPECT_EQ(recent.front(), settings.back().string());
    // Many settings files push no CAN message file out.
    EXPECT_EQ(RecentFiles("*.msg"), std::vector<std::string>{msg.string()});

    // A deleted file is no longer offered, but its folder is still where the dialog starts;
    // a deleted folder is not.
    fs::remove(msg);
    EXPECT_TRUE(RecentFiles("*.msg").empty());
    EXPECT_EQ(FileDialogStartFolder("*.msg", "/fallback"), (root / "can").string());
    fs::remove_all(root / "can");
    EXPECT_EQ(FileDialogStartFolder("*.msg", root.string()), root.string());
    // A folder the operator cannot use (missing here; /usr/bin when installed) is not offered.
    EXPECT_EQ(FileDialogStartFolder("*.msg", "/fallback"), fs::current_path().string());
}

}  // namespace
