// The chart control: value traces over time on Qt Charts, with on/off traces stacked in a
// strip underneath. The points are kept here, every one of them; what is drawn is made from
// them at most about 7 times a second, thinned to what the plot's pixels can show.
#pragma once

#include <QTimer>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "toolkit/userint.h"

class QChart;
class QChartView;
class QLineSeries;
class QScrollBar;
class QValueAxis;
class QCategoryAxis;
class QGraphicsSimpleTextItem;

class ChartWidget : public QWidget {
public:
    explicit ChartWidget(QWidget* parent);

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
    struct Trace {
        std::string name;
        ChartAxis axis = ChartAxis::Left;
        QLineSeries* line = nullptr;
        std::vector<double> values;
        bool visible = true;
    };

    void build();
    void placeBandNames();
    void scheduleRedraw();
    void redraw();
    // Hands the trace's points in the view to its line; returns the highest of them.
    double drawTrace(Trace& trace, double from, double to, int band);
    void syncScrollBar();
    void zoomAt(double centre, double factor);
    void clampReviewView();

    QChart* chart_ = nullptr;
    QChart* strip_ = nullptr;
    QChartView* chartView_ = nullptr;
    QChartView* stripView_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    QValueAxis* time_ = nullptr;
    QValueAxis* stripTime_ = nullptr;
    QValueAxis* left_ = nullptr;
    QValueAxis* right_ = nullptr;
    QCategoryAxis* bands_ = nullptr;
    std::vector<QGraphicsSimpleTextItem*> bandNames_;
    QTimer redraw_;

    std::vector<double> times_;
    std::vector<Trace> traces_;
    double span_ = 60.0;
    bool paused_ = false;
    bool review_ = false;
    double viewFrom_ = 0.0;  // review: the time range on show
    double viewTo_ = 0.0;
    bool syncingScroll_ = false;
};
