// The chart without its plot plug-in, seen from inside the program. This test program is
// built into a folder of its own, with the panel resource beside it and no plug-in, neither
// there nor in the installed module folder seen from it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include <string>
#include <vector>

#include "app/KestaService.h"
#include "app/globals.h"
#include "automation/inspect.h"
#include "protocol/diagRecording.h"
#include "panels/funDiag.h"
#include "tests/support/kesta_panels.h"
#include "tests/support/log_lines.h"
#include "toolkit/controls.h"
#include "toolkit/userint.h"

#ifndef KESTA_CHART_PLOT_FILE
#error "KESTA_CHART_PLOT_FILE must name the chart plot plug-in's file"
#endif

namespace {

constexpr std::string_view kCannotDraw = "The chart cannot be drawn: ";

ChartState chart()
{
    ChartState state;
    EXPECT_EQ(GetChartState(apData_pdiag, DIAG_CHART, state), 0);
    return state;
}

// The visible labels whose text holds text.
std::vector<QLabel*> labelsSaying(const std::string& text)
{
    std::vector<QLabel*> found;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* label = qobject_cast<QLabel*>(w); label && label->isVisible())
            if (label->text().toStdString().find(text) != std::string::npos) found.push_back(label);
    return found;
}

// Each test starts as a session does: a Diagnostics panel whose chart was never shown (the
// plug-in is looked for at the first showing, once per chart), an empty log and nothing
// reported yet.
class ChartWithoutPlot : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartKestaPanels();
        ASSERT_EQ(DiscardPanel(apData_pdiag), 0);
        apData_pdiag = LoadPanel(0, kPanelResourceFile, PANEL_DIAG);
        ASSERT_GT(apData_pdiag, 0) << GetLoadPanelError();
        KestaService_ResetState();
        ClearLog();
    }
    void TearDown() override { onCloseDiag(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0); }
};

TEST_F(ChartWithoutPlot, KeepsEveryPointAndSaysWhyInItsPlace)
{
    EXPECT_EQ(chart().plot, kChartPlotNotShown) << "the plug-in is looked for when the chart is first shown";
    CommitCtrl(apData_pmain, MAIN_ONLINE_4);  // opens the panel and sets the chart up
    const std::string why = chart().plot;
    EXPECT_TRUE(why.starts_with(KESTA_CHART_PLOT_FILE ": found neither beside the program (")) << why;

    const std::vector<QLabel*> shown = labelsSaying(why);
    ASSERT_EQ(shown.size(), 1u) << "one message in the chart's place";
    EXPECT_TRUE(shown[0]->text().startsWith("The chart cannot be drawn"));

    const std::vector<double> values(kDiagChartSeries, 1.0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(ChartAppend(apData_pdiag, DIAG_CHART, 0.5 * i, values), 0);
    EXPECT_EQ(ChartSetSeriesVisible(apData_pdiag, DIAG_CHART, 1, 0), 0);
    EXPECT_EQ(ChartSetReview(apData_pdiag, DIAG_CHART, 1), 0);
    EXPECT_EQ(ChartSetSpan(apData_pdiag, DIAG_CHART, 10.0), 0);
    std::vector<std::pair<double, double>> points;
    ASSERT_EQ(GetChartPoints(apData_pdiag, DIAG_CHART, 0, points), 0);
    EXPECT_EQ(points, (std::vector<std::pair<double, double>>{{0.0, 1.0}, {0.5, 1.0}, {1.0, 1.0}}));
    const ChartState state = chart();
    EXPECT_TRUE(state.review);
    EXPECT_FALSE(state.series[1].visible);
    EXPECT_EQ(state.series[15].points, 3);

    const QJsonObject dumped = QJsonDocument::fromJson(QByteArray::fromStdString(DumpPanels()))
                                   .object()["controls"]
                                   .toObject()["DIAG_CHART"]
                                   .toObject();
    EXPECT_EQ(dumped["plot"].toString().toStdString(), why);
    EXPECT_EQ(dumped["series"].toArray()[0].toObject()["points"].toInt(), 3);
}

TEST_F(ChartWithoutPlot, TheLogSaysItOnce)
{
    for (int i = 0; i < 3; ++i) {
        CommitCtrl(apData_pmain, MAIN_ONLINE_4);
        onCloseDiag(apData_pdiag, 0, EVENT_COMMIT, nullptr, 0, 0);
    }
    std::vector<std::string> notices;
    for (const std::string& line : LogTexts())
        if (line.starts_with(kCannotDraw)) notices.push_back(line);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::string(kCannotDraw) + chart().plot);
}

}  // namespace
