// Where the chart's plot plug-in is found, and what the program does without it: the real
// program, copied into trees laid out as the build tree and as an installation, with the
// plug-in beside it, in the installed module folder, in neither, or a file there that is no
// plug-in. It streams from kesta-sim and records, whatever becomes of the plot.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/kesta_panels.h"
#include "tests/support/run_program.h"
#include "tests/support/sim_process.h"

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

}  // namespace
