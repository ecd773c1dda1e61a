#include "toolkit/chart.h"

#include <QEvent>
#include <QLabel>
#include <QPluginLoader>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "toolkit/engine.h"

#ifndef KESTA_CHART_PLOT_FILE
#error "KESTA_CHART_PLOT_FILE must name the chart plot plug-in's file"
#endif

namespace {

using namespace std::chrono_literals;

// 150 ms between redraws, whatever the point rate: a trace still moves steadily, and each
// redraw (16 traces, four axes with their texts laid out anew, two views) costs about as much
// as taking a second's 62 records in; at 100 ms the chart took most of the stream's budget.
constexpr std::chrono::milliseconds kRedrawInterval = 150ms;
// A live chart keeps what the longest span shows, and trims the older points in chunks of
// this many seconds so that trimming does not move the whole store at every point.
constexpr double kLongestLiveSpan = 600.0;
constexpr double kTrimChunk = 60.0;
// Review: one wheel step zooms by this factor; the view is never narrower than this.
constexpr double kWheelZoom = 1.25;
constexpr double kNarrowestView = 0.5;  // seconds

// The plot plug-in's root object, beside the program or in the installed module folder;
// null with the reason in why when it cannot be loaded. Qt keeps a loaded plug-in for the
// rest of the run, so a second chart gets the same object.
ChartPlotFactory* loadPlotFactory(std::string& why)
{
    const std::filesystem::path path = FindBesideProgramOr(KESTA_CHART_PLOT_FILE, InstalledModuleDir());
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        why = std::string(KESTA_CHART_PLOT_FILE) + ": found neither beside the program (" + ProgramDir().string() +
              ") nor in " + InstalledModuleDir().string();
        return nullptr;
    }
    QPluginLoader loader(QString::fromStdString(path.string()));
    QObject* root = loader.instance();
    if (!root) {
        why = loader.errorString().toStdString();
        return nullptr;
    }
    auto* factory = qobject_cast<ChartPlotFactory*>(root);
    if (!factory) why = path.string() + ": not a chart plot of this build (" KESTA_CHART_PLOT_IID ")";
    return factory;
}

}  // namespace

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent)
{
    redraw_.setSingleShot(true);
    redraw_.setInterval(kRedrawInterval);
    connect(&redraw_, &QTimer::timeout, this, [this] { redraw(); });
}

ChartWidget::~ChartWidget() = default;

// The plot is made when the chart is first shown: the panel is loaded at start-up, and
// loading Qt Charts then would lengthen every start for a panel that many sessions never open.
void ChartWidget::build()
{
    if (plot_ || noPlot_) return;
    std::string why;
    if (ChartPlotFactory* factory = loadPlotFactory(why)) {
        plot_.reset(factory->makePlot(this, *this));
        plot_->widget()->setGeometry(rect());
        plot_->widget()->show();
        plot_->setReview(review_);
        plot_->setLayout(layout_);
        plotState_ = kChartPlotReady;
        return;
    }
    plotState_ = why;
    noPlot_ = new QLabel(QString::fromStdString("The chart cannot be drawn:\n" + why +
                                                "\n\nEvery point is still kept and recorded. Installing the "
                                                "program again brings the chart back."),
                         this);
    noPlot_->setWordWrap(true);
    noPlot_->setAlignment(Qt::AlignCenter);
    noPlot_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noPlot_->setGeometry(rect());
    noPlot_->show();
}

void ChartWidget::setup(const ChartLayout& layout)
{
    layout_.timeTitle = std::string(layout.timeTitle);
    layout_.leftTitle = std::string(layout.leftTitle);
    layout_.rightTitle = std::string(layout.rightTitle);
    layout_.series.clear();
    for (const ChartSeriesSpec& wanted : layout.series)
        layout_.series.push_back({std::string(wanted.name), wanted.axis});
    values_.assign(layout_.series.size(), {});
    if (plot_) plot_->setLayout(layout_);
    clear();
}

bool ChartWidget::append(double seconds, std::span<const double> values)
{
    if (values.size() != values_.size() || !std::isfinite(seconds)) return false;
    if (!times_.empty() && seconds < times_.back()) return false;
    times_.push_back(seconds);
    for (std::size_t i = 0; i < values_.size(); ++i) values_[i].push_back(values[i]);
    if (!review_ && times_.front() < seconds - kLongestLiveSpan - kTrimChunk) {
        const auto keep = std::lower_bound(times_.begin(), times_.end(), seconds - kLongestLiveSpan);
        const auto drop = keep - times_.begin();
        times_.erase(times_.begin(), keep);
        for (std::vector<double>& v : values_) v.erase(v.begin(), v.begin() + drop);
    }
    if (!paused_) scheduleRedraw();
    return true;
}

void ChartWidget::clear()
{
    times_.clear();
    for (std::vector<double>& v : values_) v.clear();
    review_ = false;
    if (plot_) plot_->setReview(false);
    redraw();
}

void ChartWidget::setSpan(double seconds)
{
    span_ = seconds;
    scheduleRedraw();
}

void ChartWidget::setPaused(bool paused)
{
    paused_ = paused;
    if (!paused_) scheduleRedraw();
}

void ChartWidget::setReview(bool review)
{
    review_ = review;
    if (review_) {
        viewFrom_ = times_.empty() ? 0.0 : times_.front();
        viewTo_ = times_.empty() ? span_ : std::max(times_.back(), viewFrom_ + kNarrowestView);
    }
    if (plot_) plot_->setReview(review_);
    scheduleRedraw();
}

bool ChartWidget::setSeriesVisible(int series, bool visible)
{
    if (series < 0 || series >= static_cast<int>(layout_.series.size())) return false;
    layout_.series[static_cast<std::size_t>(series)].visible = visible;
    if (plot_) plot_->setSeriesVisible(series, visible);
    scheduleRedraw();
    return true;
}

ChartState ChartWidget::state() const
{
    ChartState s;
    for (std::size_t i = 0; i < layout_.series.size(); ++i)
        s.series.push_back({layout_.series[i].name, static_cast<int>(values_[i].size()), layout_.series[i].visible});
    s.paused = paused_;
    s.review = review_;
    s.spanSeconds = span_;
    s.plot = plotState_.empty() ? std::string(kChartPlotNotShown) : plotState_;
    return s;
}

bool ChartWidget::points(int series, std::vector<std::pair<double, double>>& out) const
{
    if (series < 0 || series >= static_cast<int>(values_.size())) return false;
    const std::vector<double>& v = values_[static_cast<std::size_t>(series)];
    out.clear();
    for (std::size_t i = 0; i < times_.size(); ++i) out.emplace_back(times_[i], v[i]);
    return true;
}

void ChartWidget::showEvent(QShowEvent*)
{
    build();
    window()->installEventFilter(this);  // restored from minimised: see redraw
    scheduleRedraw();
}

void ChartWidget::resizeEvent(QResizeEvent*)
{
    if (plot_) plot_->widget()->setGeometry(rect());
    if (noPlot_) noPlot_->setGeometry(rect());
}

bool ChartWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::WindowStateChange) scheduleRedraw();
    return QWidget::eventFilter(watched, event);
}

void ChartWidget::plotRangeChosen(double from, double to)
{
    if (!review_ || (from == viewFrom_ && to == viewTo_)) return;
    viewFrom_ = from;
    viewTo_ = to;
    clampReviewView();
    scheduleRedraw();
}

void ChartWidget::plotWheelTurned(double share, bool zoomIn)
{
    if (!review_) return;
    zoomAt(viewFrom_ + share * (viewTo_ - viewFrom_), zoomIn ? 1.0 / kWheelZoom : kWheelZoom);
}

void ChartWidget::plotScrolled(double widths)
{
    if (!review_ || times_.empty()) return;
    const double width = viewTo_ - viewFrom_;
    viewFrom_ = times_.front() + widths * width;
    viewTo_ = viewFrom_ + width;
    clampReviewView();
    scheduleRedraw();
}

void ChartWidget::zoomAt(double centre, double factor)
{
    viewFrom_ = centre - (centre - viewFrom_) * factor;
    viewTo_ = centre + (viewTo_ - centre) * factor;
    clampReviewView();
    scheduleRedraw();
}

// The plot's scroll bar relies on this: a review view lies within the points and is at
// least kNarrowestView wide.
void ChartWidget::clampReviewView()
{
    if (times_.empty()) return;
    const double first = times_.front();
    const double last = std::max(times_.back(), first + kNarrowestView);
    double width = std::clamp(viewTo_ - viewFrom_, kNarrowestView, last - first);
    viewFrom_ = std::clamp(viewFrom_, first, last - width);
    viewTo_ = viewFrom_ + width;
}

void ChartWidget::scheduleRedraw()
{
    if (!redraw_.isActive()) redraw_.start();
}

void ChartWidget::redraw()
{
    // A minimised window is still visible to Qt, but nobody sees what it would draw; the next
    // record or the restore (see eventFilter) draws again.
    if (!plot_ || !isVisible() || window()->isMinimized() || (paused_ && !review_)) return;
    double from = 0.0, to = span_;
    if (review_) {
        from = viewFrom_;
        to = viewTo_;
    } else if (!times_.empty()) {
        to = std::max(times_.back(), times_.front() + span_);
        from = to - span_;
    }
    std::vector<std::span<const double>> values(values_.begin(), values_.end());
    plot_->draw({from, to, times_, values});
}
