// Where the chart's plot plug-in is found, and what the program does without it: the real
// program, copied into trees laid out as the build tree and as an installation, with the
// plug-in beside it, in the installed module folder, in neither, or a file there that is no
// plug-in. It streams from kesta-sim and records, whatever becomes of the plot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/globals.h"
#include "protocol/diagRecording.h"
#include "panels/funDiag.h"
#include "tests/support/kesta_panels.h"
#include "tests/support/run_program.h"
#include "tests/support/run_until.h"
#include "tests/support/sim_process.h"
#include "toolkit/controls.h"

#ifndef KESTA_CHART_PLOT_PATH
#error "KESTA_CHART_PLOT_PATH must name the chart plot plug-in"
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kCannotDraw = "The chart cannot be drawn: ";

enum class Put { Nothing, Plugin, NotAPlugin };

// A hard link where the file system allows it (the tree sits in the build tree), so that
// the program is not copied for every row.
void place(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

void put(Put what, const fs::path& to)
{
    if (what == Put::Plugin) place(KESTA_CHART_PLOT_PATH, to);
    if (what == Put::NotAPlugin) {
        fs::create_directories(to.parent_path());
        std::ofstream(to) << "not a plug-in\n";
    }
}

QJsonObject readDump(const fs::path& path)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(path))).object();
}

TEST(ChartPlot, IsFoundBesideTheProgramThenInTheInstalledFolder)
{
    const std::string plugin = fs::path(KESTA_CHART_PLOT_PATH).filename().string();
    const struct {
        const char* name;
        Put beside;
        Put installed;
        bool ready;
    } rows[] = {
        {"beside the program", Put::Plugin, Put::Nothing, true},
        {"in the installed module folder", Put::Nothing, Put::Plugin, true},
        {"beside the program before the installed folder", Put::Plugin, Put::NotAPlugin, true},
        {"in neither", Put::Nothing, Put::Nothing, false},
        {"not a plug-in beside the program", Put::NotAPlugin, Put::Plugin, false},
    };
    const fs::path trees = fs::path(BuildDir()) / "tests" / ("chart-plot-trees-" + std::to_string(getpid()));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path root = trees / row.name;
        const fs::path bin = root / "bin";
        place(BuildDir() + "/KestaService", bin / "KestaService");
        place(BuildDir() + "/KestaService.uir", bin / "KestaService.uir");
        put(row.beside, bin / plugin);
        put(row.installed, bin / KESTA_MODULES_FROM_PROGRAM / plugin);

        SimProcess sim;
        ASSERT_TRUE(sim.Start({"--rate", "50"}));
        setenv("KESTA_COM1", sim.link.c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        // Streams, records half a second, dumps; then opens the panel again for the log.
        std::ofstream(root / "run.txt") << "set MAIN_COM_PORT 1\n"
                                           "commit MAIN_CONNECT_BUTTON\n"
                                           "wait-log Open COM\n"
                                           "press onDiag\n"
                                           "press onDebug\n"
                                           "file rec.csv\n"
                                           "press onRecord\n"
                                           "wait-log Recording to\n"
                                           "wait 500\n"
                                           "press onRecord\n"
                                           "wait-log Recorded\n"
                                           "dump streamed.json\n"
                                           "press onCloseDiag\n"
                                           "press onDiag\n"
                                           "dump again.json\n"
                                           "press onCloseDiag\n"
                                           "commit MAIN_CONNECT_BUTTON\n"
                                           "wait-log Close COM\n";
        const ProgramRun run = RunProgram(bin / "KestaService", {"--script", (root / "run.txt").string()}, root);
        ASSERT_EQ(run.status, 0) << run.err;

        const QJsonObject streamed = readDump(root / "streamed.json")["controls"].toObject();
        const QJsonObject chart = streamed["DIAG_CHART"].toObject();
        const std::string plot = chart["plot"].toString().toStdString();
        if (row.ready) {
            EXPECT_EQ(plot, "ready");
        } else if (row.beside == Put::Nothing) {
            EXPECT_EQ(plot, plugin + ": found neither beside the program (" + bin.string() + ") nor in " +
                                (bin / KESTA_MODULES_FROM_PROGRAM).lexically_normal().string());
        } else {
            EXPECT_NE(plot.find((bin / plugin).string()), std::string::npos) << plot;
        }

        // Nothing is lost without the plot: every record recorded is on the chart too.
        std::ifstream recording(root / "rec.csv");
        int recorded = -1;  // the header
        for (std::string line; std::getline(recording, line);) ++recorded;
        EXPECT_GT(recorded, 5);
        for (const QJsonValue& s : chart["series"].toArray()) EXPECT_GE(s.toObject()["points"].toInt(), recorded);

        // One line in the log, however often the panel opens.
        std::vector<std::string> notices;
        for (const QJsonValue& v :
             readDump(root / "again.json")["controls"].toObject()["MAIN_MESSAGE_LOG"].toObject()["lines"].toArray())
            if (v.toString().toStdString().find(kCannotDraw) != std::string::npos)
                notices.push_back(v.toString().toStdString());
        if (row.ready) {
            EXPECT_TRUE(notices.empty()) << notices.front();
        } else {
            ASSERT_EQ(notices.size(), 1u);
            // After its HH:MM:SS stamp; the log cuts a long line (this tree's paths are long).
            const std::string text = notices[0].substr(9);
            EXPECT_TRUE(text.size() > std::strlen(kCannotDraw) && (kCannotDraw + plot).starts_with(text)) << text;
        }
    }
    fs::remove_all(trees);
}

// The operator's zoom and scroll in review go from the plot to the chart, which keeps the
// view, and back into the drawing: seen on the plot's scroll bar, whose range and position
// are the view's width and start in the whole time line.
TEST(ChartPlotReview, TheWheelZoomsAboutThePointerAndTheBarScrolls)
{
    StartKestaPanels();
    CommitCtrl(apData_pmain, MAIN_ONLINE_4);
    ChartState state;
    ASSERT_EQ(GetChartState(apData_pdiag, DIAG_CHART, state), 0);
    ASSERT_EQ(state.plot, kChartPlotReady);
    const std::vector<double> values(kDiagChartSeries, 1.0);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(ChartAppend(apData_pdiag, DIAG_CHART, 0.1 * i, values), 0);
    ASSERT_EQ(ChartSetReview(apData_pdiag, DIAG_CHART, 1), 0);

    // The plot's two views, and its own scroll bar beside them.
    std::vector<QGraphicsView*> views;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* v = qobject_cast<QGraphicsView*>(w); v && v->isVisible()) views.push_back(v);
    ASSERT_EQ(views.size(), 2u);
    QScrollBar* bar = views[0]->parentWidget()->findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(bar, nullptr);
    // The bar keeps what the last drawing left on it (an earlier review's zoom, in a program
    // that ran this before) until the next drawing, a moment after the review opens.
    ASSERT_TRUE(RunUntil([&] { return bar->isVisible() && bar->pageStep() == 1000 && bar->maximum() == 0; }))
        << "review opens on the whole time line, a view of 1000 steps; the bar's range is " << bar->maximum();

    // Plot margins of 118 and 64 pixels: the pointer at the plot's left edge, then its middle.
    const auto turn = [&](double x) {
        QWheelEvent wheel(QPointF(x, 100), views[0]->mapToGlobal(QPointF(x, 100)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(views[0]->viewport(), &wheel);
    };
    turn(118 + (views[0]->width() - 118 - 64) / 2.0);
    // 19.9 s in a view of 0.8 x 19.9 s: the bar has a quarter of a view width to go.
    ASSERT_TRUE(RunUntil([&] { return std::abs(bar->maximum() - 250) <= 1; })) << bar->maximum();
    EXPECT_NEAR(bar->value(), 125, 1) << "zoomed about the middle";

    bar->setValue(bar->maximum());
    // Zoomed about the left edge, which the bar has moved to 3.98 s: the view keeps its start.
    turn(118);
    ASSERT_TRUE(RunUntil([&] { return std::abs(bar->maximum() - 562) <= 1; })) << bar->maximum();
    EXPECT_NEAR(bar->value(), 312, 1);
    ChartSetReview(apData_pdiag, DIAG_CHART, 0);
    onCloseDiag(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
}

}  // namespace
