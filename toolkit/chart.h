// The chart control: value traces over time, with on/off traces stacked in a strip
// underneath. The points are kept here, every one of them, with the span, pause and review
// range; a plot loaded when the chart is first shown (toolkit/chartplot.h) draws them at most
// about 7 times a second. Where the plot cannot be loaded the chart keeps taking points and
// says in its place why it cannot draw them.
#pragma once

#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/chartplot.h"
#include "toolkit/userint.h"

class QLabel;

class ChartWidget : public QWidget, private ChartPlotHost {
public:
    explicit ChartWidget(QWidget* parent);
    ~ChartWidget() override;

    void setup(const ChartLayout& layout);
    // False when seconds is before the newest point or values has the wrong size.
    bool append(double seconds, std::span<const double> values);
    void clear();
    void setSpan(double seconds);
    void setPaused(bool paused);
    void setReview(bool review);
    bool setSeriesVisible(int series, bool visible);
    ChartState state() const;
    bool points(int series, std::vector<std::pair<double, double>>& out) const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void scheduleRedraw();
    void redraw();
    void zoomAt(double centre, double factor);
    void clampReviewView();

    void plotRangeChosen(double from, double to) override;
    void plotWheelTurned(double share, bool zoomIn) override;
    void plotScrolled(double widths) override;

    QTimer redraw_;
    ChartPlotLayout layout_;
    std::vector<double> times_;
    std::vector<std::vector<double>> values_;  // one per series of layout_, one per time
    double span_ = 60.0;
    bool paused_ = false;
    bool review_ = false;
    double viewFrom_ = 0.0;  // review: the time range on show
    double viewTo_ = 0.0;
    std::string plotState_;            // ChartState::plot
    QLabel* noPlot_ = nullptr;         // in the plot's place when it cannot be loaded
    std::unique_ptr<ChartPlot> plot_;  // last: goes first, while what it may call on is whole
};
