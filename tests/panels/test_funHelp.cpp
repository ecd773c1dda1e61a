// The operator's guide: found in the build tree first, then in the installed documentation
// folder; F1 on the main panel shows it, or says where it looked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextBrowser>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/KestaService.h"
#include "panels/funHelp.h"
#include "tests/support/kesta_panels.h"
#include "toolkit/registry.h"
#include "toolkit/userint.h"

namespace {

namespace fs = std::filesystem;

// Makes any missing parent folders and writes a heading, so the guide is a non-empty regular file.
void touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "# Guide\n";
}

TEST(Guide, FoundBesideTheBuildTreeFirstThenInTheInstalledDocumentation)
{
    // The process id keeps this tree apart from other runs. bin stands for the program folder,
    // with the build-tree copy in its docs folder and the installed copy under usr/share/doc.
    const fs::path root = fs::temp_directory_path() / ("kesta-guide-" + std::to_string(getpid()));
    const fs::path bin = root / "usr" / "bin";
    const fs::path built = bin / "docs" / "guide.md";
    const fs::path installed = root / "usr" / "share" / "doc" / "kestaservice" / "guide.md";
    struct Case {
        const char* name;
        std::vector<fs::path> files;
        bool folderNamedGuide;
        fs::path expected;
    } cases[] = {
        {"build tree", {built}, false, built},
        {"installed", {installed}, false, installed},
        {"both: the build tree's copy", {built, installed}, false, built},
        {"none", {}, false, {}},
        {"a folder is no guide", {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a tree holding only the empty bin folder.
        fs::remove_all(root);
        fs::create_directories(bin);
        for (const fs::path& f : c.files) touch(f);
        // A folder made at the installed guide's path must not count as a guide.
        if (c.folderNamedGuide) fs::create_directories(installed);
        // With no guide, an empty string is returned.
        EXPECT_EQ(fHLP_FindGuide(bin.string()), c.expected.string());
    }
    fs::remove_all(root);
}

class HelpKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartKestaPanels();
        PopupAnswerer answerer;
        // Message popups are recorded as title: text instead of being shown.
        answerer.message = [this](std::string_view title, std::string_view text) {
            popups.push_back(std::string(title) + ": " + std::string(text));
        };
        SetPopupAnswerer(answerer);
        // The function-local static runs fHLP_Init once per test process, however many tests use
        // this fixture.
        static const bool bound = [] {
            fHLP_Init();
            return true;
        }();
        ASSERT_TRUE(bound);
        DisplayPanel(apData_pmain);
        window = UiPanelWindow(apData_pmain);
        ASSERT_NE(window, nullptr);
        // The panel window must be active for the F1 key click to reach it.
        window->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
        GetProjectDir(programDir);
    }
    void TearDown() override
    {
        ClearPopupAnswerer();
        // Removes any guide a test wrote under the program folder and closes the viewers, so the
        // next test starts with no guide and no visible viewer.
        fs::remove_all(fs::path(programDir) / "docs");
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QTextBrowser*>(w)) w->close();
    }
    static QTextBrowser* shownViewer()
    {
        // Returns the first visible top-level QTextBrowser, or null when none is shown.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QTextBrowser*>(w); b && b->isVisible()) return b;
        return nullptr;
    }
    std::vector<std::string> popups;
    QWidget* window = nullptr;
    std::string programDir;
};

TEST_F(HelpKeyTest, F1ShowsTheGuide)
{
    // The test program's folder stands for the build tree.
    fs::create_directories(fs::path(programDir) / "docs");
    std::ofstream(fs::path(programDir) / "docs" / "guide.md") << "# Operator's guide\n\nConnecting.\n";
    // F1 opens a viewer with the guide's text and raises no popup.
    QTest::keyClick(window, Qt::Key_F1);
    QTextBrowser* viewer = shownViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle().toStdString(), "Operator's guide - KestaService");
    EXPECT_TRUE(viewer->toPlainText().contains("Connecting."));
    EXPECT_TRUE(popups.empty());
}

TEST_F(HelpKeyTest, F1WithoutAGuideSaysWhereItLooked)
{
    QTest::keyClick(window, Qt::Key_F1);
    EXPECT_EQ(shownViewer(), nullptr);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("Operator's guide: The operator's guide (guide.md) cannot be found or read."),
              std::string::npos);
    // With no guide, no viewer opens, and the single popup names each place that fHLP_GuidePlaces
    // lists for the program folder.
    for (const std::string& place : fHLP_GuidePlaces(programDir)) EXPECT_NE(popups[0].find(place), std::string::npos);
}

}  // namespace
