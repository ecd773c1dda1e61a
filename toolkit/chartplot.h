// The chart control's drawing, behind a small interface. The control (toolkit/chart) keeps
// the points, the span, pause and the review range; a plot draws a view of them. The plot
// on Qt Charts (chartplot/) is a Qt plug-in that the control loads when a chart is first
// shown, so that starting the program does not load Qt Charts and Qt OpenGL.
//
// The plug-in links Qt only, never the toolkit: everything it needs comes through these
// calls, and this header holds nothing but declarations and plain structures.
#pragma once

#include <QtPlugin>

#include <span>
#include <string>
#include <vector>

#include "toolkit/userint.h"

class QWidget;

struct ChartPlotSeries {
    std::string name;
    ChartAxis axis = ChartAxis::Left;
    bool visible = true;
};

struct ChartPlotLayout {
    std::string timeTitle;  // axis titles, with their units
    std::string leftTitle;
    std::string rightTitle;
    std::vector<ChartPlotSeries> series;
};

// One drawing: the time range on show and every point the chart keeps. The spans point
// into the chart's store and are valid during the call only.
struct ChartPlotView {
    double from = 0.0;  // seconds
    double to = 0.0;
    std::span<const double> times;                    // oldest first
    std::span<const std::span<const double>> values;  // one per series, one value per time
};

// What the plot asks of the chart in review: the operator's zoom and scroll. The chart
// decides the new view (it knows the points and the narrowest view) and draws again.
class ChartPlotHost {
public:
    // A time range dragged out with the mouse, or the one before it (right button).
    virtual void plotRangeChosen(double from, double to) = 0;
    // The wheel turned over the plot at share of its width (0 left edge, 1 right edge);
    // zoomIn when turned away from the operator.
    virtual void plotWheelTurned(double share, bool zoomIn) = 0;
    // The scroll bar moved: the view now starts widths view widths after the first point.
    virtual void plotScrolled(double widths) = 0;

protected:
    ~ChartPlotHost() = default;
};

class ChartPlot {
public:
    virtual ~ChartPlot() = default;
    // The plot's widget, a child of the parent given to makePlot; it fills the chart.
    virtual QWidget* widget() = 0;
    // Titles and series; forgets what was drawn.
    virtual void setLayout(const ChartPlotLayout& layout) = 0;
    // series is an index into the layout's series; others are ignored.
    virtual void setSeriesVisible(int series, bool visible) = 0;
    // Review offers the mouse zoom and the scroll bar.
    virtual void setReview(bool review) = 0;
    // Draws view: the series of the layout, in its order, thinned to what the pixels show.
    virtual void draw(const ChartPlotView& view) = 0;
};

// The plug-in's root object.
class ChartPlotFactory {
public:
    virtual ~ChartPlotFactory() = default;
    // A new plot whose widget is a child of parent; the caller deletes it (which removes the
    // widget) before parent and host go. host gets the operator's requests.
    virtual ChartPlot* makePlot(QWidget* parent, ChartPlotHost& host) = 0;
};

// Changes with every change to the calls or structures above, so that a plug-in of another
// build is refused rather than called with the wrong layout.
#define KESTA_CHART_PLOT_IID "org.example.kestaservice.ChartPlotFactory/1"
Q_DECLARE_INTERFACE(ChartPlotFactory, KESTA_CHART_PLOT_IID)
