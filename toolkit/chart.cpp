#include "toolkit/chart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QScrollBar>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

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
// Pixels around the two plots, the same for both, so that their time axes line up.
constexpr int kPlotLeft = 118;
constexpr int kPlotRight = 64;
constexpr int kLegendHeight = 30;
constexpr int kTimeAxisHeight = 44;
constexpr int kStripTop = 4;
constexpr int kStripAxisHeight = 22;
constexpr int kScrollBarHeight = 16;
constexpr double kTopShare = 0.6;
constexpr int kTracePenWidth = 1;        // pixels
constexpr double kBandFontPoints = 7.0;  // the bands are about 17 pixels high
constexpr double kBandNameGap =
    6.0;  // pixels between a band's name and the plot  // of the height left over for the two plots
// An on/off trace sits low in its band when off and high when on.
constexpr double kOffLevel = 0.2;
constexpr double kOnLevel = 0.8;
// Value axes start at these tops and grow to the next 1, 2 or 5 step above the data.
constexpr double kLeftAxisFloor = 100.0;
constexpr double kRightAxisFloor = 1000.0;
// Review: one wheel step zooms by this factor; the view is never narrower than this.
constexpr double kWheelZoom = 1.25;
constexpr double kNarrowestView = 0.5;  // seconds
constexpr int kScrollSteps = 1000;      // scroll bar positions per view width

double niceTop(double value, double floor)
{
    if (!(value > floor)) return floor;
    const double step = std::pow(10.0, std::floor(std::log10(value)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * step >= value) return m * step;
    return 10.0 * step;
}

}  // namespace

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent)
{
    redraw_.setSingleShot(true);
    redraw_.setInterval(kRedrawInterval);
    connect(&redraw_, &QTimer::timeout, this, [this] { redraw(); });
}

// The charts are made when first needed: the panel is loaded at start-up, and making them
// then would lengthen every start for a panel that many sessions never open.
void ChartWidget::build()
{
    if (chart_) return;
    chart_ = new QChart;
    strip_ = new QChart;
    for (QChart* c : {chart_, strip_}) {
        c->setBackgroundRoundness(0);
        c->setMargins(QMargins(0, 0, 0, 0));
        c->setAnimationOptions(QChart::NoAnimation);
    }
    // The legend gets its own strip above the plot, which has a fixed place (see resizeEvent).
    chart_->legend()->detachFromChart();
    chart_->legend()->setBackgroundVisible(false);
    strip_->legend()->hide();

    time_ = new QValueAxis;
    stripTime_ = new QValueAxis;
    left_ = new QValueAxis;
    right_ = new QValueAxis;
    bands_ = new QCategoryAxis;
    bands_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    // Qt elides category labels beside a plot of fixed place; the band names are drawn by
    // placeBandNames instead.
    bands_->setLabelsVisible(false);
    stripTime_->setLabelsVisible(false);
    chart_->addAxis(time_, Qt::AlignBottom);
    chart_->addAxis(left_, Qt::AlignLeft);
    chart_->addAxis(right_, Qt::AlignRight);
    strip_->addAxis(stripTime_, Qt::AlignBottom);
    strip_->addAxis(bands_, Qt::AlignLeft);
    for (QValueAxis* a : {time_, stripTime_}) a->setLabelFormat("%.0f");
    left_->setLabelFormat("%.0f");
    right_->setLabelFormat("%.0f");

    chartView_ = new QChartView(chart_, this);
    stripView_ = new QChartView(strip_, this);
    for (QChartView* v : {chartView_, stripView_}) {
        v->setRenderHint(QPainter::Antialiasing, false);
        // Every redraw moves every trace and the time axis, so the whole plot changes anyway:
        // painting it whole is cheaper than working out which items overlap what changed.
        v->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        v->setOptimizationFlag(QGraphicsView::DontSavePainterState);
        v->setFrameShape(QFrame::NoFrame);
        v->viewport()->installEventFilter(this);
    }
    scroll_ = new QScrollBar(Qt::Horizontal, this);
    scroll_->hide();
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int position) {
        if (syncingScroll_ || !review_ || times_.empty()) return;
        const double width = viewTo_ - viewFrom_;
        viewFrom_ = times_.front() + position * width / kScrollSteps;
        viewTo_ = viewFrom_ + width;
        clampReviewView();
        scheduleRedraw();
    });
    // A range dragged out with the mouse (or undone with the right button) in review.
    connect(time_, &QValueAxis::rangeChanged, this, [this](qreal from, qreal to) {
        if (!review_ || (from == viewFrom_ && to == viewTo_)) return;
        viewFrom_ = from;
        viewTo_ = to;
        clampReviewView();
        scheduleRedraw();
    });
    chartView_->show();
    stripView_->show();
    resizeEvent(nullptr);
}

void ChartWidget::setup(const ChartLayout& layout)
{
    build();
    for (Trace& t : traces_) {
        (t.axis == ChartAxis::OnOff ? strip_ : chart_)->removeSeries(t.line);
        delete t.line;
    }
    traces_.clear();
    for (const QString& label : bands_->categoriesLabels()) bands_->remove(label);
    for (QGraphicsSimpleTextItem* label : bandNames_) delete label;
    bandNames_.clear();

    time_->setTitleText(QString::fromUtf8(layout.timeTitle.data(), qsizetype(layout.timeTitle.size())));
    left_->setTitleText(QString::fromUtf8(layout.leftTitle.data(), qsizetype(layout.leftTitle.size())));
    right_->setTitleText(QString::fromUtf8(layout.rightTitle.data(), qsizetype(layout.rightTitle.size())));
    int band = 0;
    for (const ChartSeriesSpec& wanted : layout.series) {
        Trace t;
        t.name = std::string(wanted.name);
        t.axis = wanted.axis;
        t.line = new QLineSeries;
        const QString name = QString::fromStdString(t.name);
        t.line->setName(name);
        if (wanted.axis == ChartAxis::OnOff) {
            strip_->addSeries(t.line);
            t.line->attachAxis(stripTime_);
            t.line->attachAxis(bands_);
            bands_->append(name, ++band);
            auto* label = new QGraphicsSimpleTextItem(name, strip_);
            QFont small = label->font();
            small.setPointSizeF(kBandFontPoints);
            label->setFont(small);
            bandNames_.push_back(label);
        } else {
            chart_->addSeries(t.line);
            t.line->attachAxis(time_);
            t.line->attachAxis(wanted.axis == ChartAxis::Left ? left_ : right_);
        }
        // A one-pixel pen without antialiasing is drawn on the painter's fast line path; the
        // theme's wider pen goes through the path stroker, point by point, at every redraw.
        QPen pen = t.line->pen();
        pen.setWidth(kTracePenWidth);
        t.line->setPen(pen);
        traces_.push_back(std::move(t));
    }
    bands_->setRange(0, std::max(band, 1));
    bands_->setStartValue(0);
    placeBandNames();
    clear();
}

bool ChartWidget::append(double seconds, std::span<const double> values)
{
    if (values.size() != traces_.size() || !std::isfinite(seconds)) return false;
    if (!times_.empty() && seconds < times_.back()) return false;
    times_.push_back(seconds);
    for (std::size_t i = 0; i < traces_.size(); ++i) traces_[i].values.push_back(values[i]);
    if (!review_ && times_.front() < seconds - kLongestLiveSpan - kTrimChunk) {
        const auto keep = std::lower_bound(times_.begin(), times_.end(), seconds - kLongestLiveSpan);
        const auto drop = keep - times_.begin();
        times_.erase(times_.begin(), keep);
        for (Trace& t : traces_) t.values.erase(t.values.begin(), t.values.begin() + drop);
    }
    if (!paused_) scheduleRedraw();
    return true;
}

void ChartWidget::clear()
{
    build();
    times_.clear();
    for (Trace& t : traces_) t.values.clear();
    review_ = false;
    scroll_->hide();
    resizeEvent(nullptr);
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
    build();
    review_ = review;
    if (review_) {
        viewFrom_ = times_.empty() ? 0.0 : times_.front();
        viewTo_ = times_.empty() ? span_ : std::max(times_.back(), viewFrom_ + kNarrowestView);
    }
    chartView_->setRubberBand(review_ ? QChartView::HorizontalRubberBand : QChartView::NoRubberBand);
    scroll_->setVisible(review_);
    resizeEvent(nullptr);
    scheduleRedraw();
}

bool ChartWidget::setSeriesVisible(int series, bool visible)
{
    if (series < 0 || series >= static_cast<int>(traces_.size())) return false;
    Trace& t = traces_[static_cast<std::size_t>(series)];
    t.visible = visible;
    t.line->setVisible(visible);
    scheduleRedraw();
    return true;
}

ChartState ChartWidget::state() const
{
    ChartState s;
    for (const Trace& t : traces_) s.series.push_back({t.name, static_cast<int>(t.values.size()), t.visible});
    s.paused = paused_;
    s.review = review_;
    s.spanSeconds = span_;
    return s;
}

bool ChartWidget::points(int series, std::vector<std::pair<double, double>>& out) const
{
    if (series < 0 || series >= static_cast<int>(traces_.size())) return false;
    const Trace& t = traces_[static_cast<std::size_t>(series)];
    out.clear();
    for (std::size_t i = 0; i < times_.size(); ++i) out.emplace_back(times_[i], t.values[i]);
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
    if (!chart_) return;
    const int w = width();
    const int bar = review_ ? kScrollBarHeight : 0;
    const int plots = std::max(height() - bar, 0);
    const int top = static_cast<int>(plots * kTopShare);
    chartView_->setGeometry(0, 0, w, top);
    stripView_->setGeometry(0, top, w, plots - top);
    scroll_->setGeometry(kPlotLeft, plots, std::max(w - kPlotLeft - kPlotRight, 0), bar);
    const double plotWidth = std::max(w - kPlotLeft - kPlotRight, 1);
    chart_->setPlotArea(
        QRectF(kPlotLeft, kLegendHeight, plotWidth, std::max(top - kLegendHeight - kTimeAxisHeight, 1)));
    chart_->legend()->setGeometry(QRectF(0, 0, w, kLegendHeight));
    strip_->setPlotArea(
        QRectF(kPlotLeft, kStripTop, plotWidth, std::max(plots - top - kStripTop - kStripAxisHeight, 1)));
    placeBandNames();
}

void ChartWidget::placeBandNames()
{
    const QRectF plot = strip_->plotArea();
    const double band = plot.height() / static_cast<double>(std::max<std::size_t>(bandNames_.size(), 1));
    for (std::size_t i = 0; i < bandNames_.size(); ++i) {
        const QRectF box = bandNames_[i]->boundingRect();
        bandNames_[i]->setPos(plot.left() - box.width() - kBandNameGap,
                              plot.bottom() - (static_cast<double>(i) + 0.5) * band - box.height() / 2);
    }
}

bool ChartWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window()) {
        if (event->type() == QEvent::WindowStateChange) scheduleRedraw();
        return false;  // a wheel turned elsewhere on the panel is not meant for the chart
    }
    if (event->type() != QEvent::Wheel || !review_) return QWidget::eventFilter(watched, event);
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const double x = wheel->position().x() - kPlotLeft;
    const double share = std::clamp(x / std::max(width() - kPlotLeft - kPlotRight, 1), 0.0, 1.0);
    const double centre = viewFrom_ + share * (viewTo_ - viewFrom_);
    zoomAt(centre, wheel->angleDelta().y() > 0 ? 1.0 / kWheelZoom : kWheelZoom);
    return true;
}

void ChartWidget::zoomAt(double centre, double factor)
{
    viewFrom_ = centre - (centre - viewFrom_) * factor;
    viewTo_ = centre + (viewTo_ - centre) * factor;
    clampReviewView();
    scheduleRedraw();
}

void ChartWidget::clampReviewView()
{
    if (times_.empty()) return;
    const double first = times_.front();
    const double last = std::max(times_.back(), first + kNarrowestView);
    double width = std::clamp(viewTo_ - viewFrom_, kNarrowestView, last - first);
    viewFrom_ = std::clamp(viewFrom_, first, last - width);
    viewTo_ = viewFrom_ + width;
}

void ChartWidget::syncScrollBar()
{
    if (!review_ || times_.empty()) return;
    const double whole = std::max(times_.back() - times_.front(), kNarrowestView);
    const double width = viewTo_ - viewFrom_;
    syncingScroll_ = true;
    scroll_->setRange(0, static_cast<int>((whole - width) / width * kScrollSteps));
    scroll_->setPageStep(kScrollSteps);
    scroll_->setSingleStep(kScrollSteps / 10);
    scroll_->setValue(static_cast<int>((viewFrom_ - times_.front()) / width * kScrollSteps));
    syncingScroll_ = false;
}

void ChartWidget::scheduleRedraw()
{
    if (!redraw_.isActive()) redraw_.start();
}

void ChartWidget::redraw()
{
    // A minimised window is still visible to Qt, but nobody sees what it would draw; the next
    // record or the restore (see eventFilter) draws again.
    if (!chart_ || !isVisible() || window()->isMinimized() || (paused_ && !review_)) return;
    double from = 0.0, to = span_;
    if (review_) {
        from = viewFrom_;
        to = viewTo_;
    } else if (!times_.empty()) {
        to = std::max(times_.back(), times_.front() + span_);
        from = to - span_;
    }
    const QString format = to - from < 20.0 ? QStringLiteral("%.1f") : QStringLiteral("%.0f");
    for (QValueAxis* a : {time_, stripTime_}) {
        if (a->labelFormat() != format) a->setLabelFormat(format);
        a->setRange(from, to);
    }
    int band = 0;
    double leftTop = 0.0, rightTop = 0.0;
    for (Trace& t : traces_) {
        if (t.axis == ChartAxis::OnOff) {
            drawTrace(t, from, to, band++);
            continue;
        }
        const double top = drawTrace(t, from, to, 0);
        double& axisTop = t.axis == ChartAxis::Left ? leftTop : rightTop;
        axisTop = std::max(axisTop, top);
    }
    left_->setRange(0, niceTop(leftTop, kLeftAxisFloor));
    right_->setRange(0, niceTop(rightTop, kRightAxisFloor));
    syncScrollBar();
}

double ChartWidget::drawTrace(Trace& t, double from, double to, int band)
{
    QList<QPointF> pts;
    if (!t.visible || times_.empty()) {
        // Handing an empty trace over again would still make the chart lay it out anew.
        if (t.line->count() > 0) t.line->clear();
        return 0.0;
    }
    // One point either side of the view, so that the trace runs to its edges.
    const auto begin = std::lower_bound(times_.begin(), times_.end(), from);
    const auto end = std::upper_bound(times_.begin(), times_.end(), to);
    const std::size_t i0 = static_cast<std::size_t>(std::max<std::ptrdiff_t>(begin - times_.begin() - 1, 0));
    const std::size_t i1 = std::min(static_cast<std::size_t>(end - times_.begin()) + 1, times_.size());

    if (t.axis == ChartAxis::OnOff) {
        // A step trace needs only its edges.
        const auto level = [&](std::size_t i) { return band + (t.values[i] != 0.0 ? kOnLevel : kOffLevel); };
        pts.append({times_[i0], level(i0)});
        for (std::size_t i = i0 + 1; i < i1; ++i)
            if (level(i) != level(i - 1)) {
                pts.append({times_[i], level(i - 1)});
                pts.append({times_[i], level(i)});
            }
        pts.append({times_[i1 - 1], level(i1 - 1)});
        t.line->replace(pts);
        return 0.0;
    }

    // More points than the plot has pixels: each pixel column keeps its lowest and highest.
    const double pixels = std::max(chart_->plotArea().width(), 1.0);
    double top = 0.0;
    if (static_cast<double>(i1 - i0) <= 2 * pixels) {
        for (std::size_t i = i0; i < i1; ++i)
            if (std::isfinite(t.values[i])) {
                pts.append({times_[i], t.values[i]});
                top = std::max(top, t.values[i]);
            }
        t.line->replace(pts);
        return top;
    }
    const double columnSeconds = (to - from) / pixels;
    std::size_t i = i0;
    while (i < i1) {
        const double columnEnd = from + (std::floor((times_[i] - from) / columnSeconds) + 1) * columnSeconds;
        std::size_t lo = i1, hi = i1;
        for (; i < i1 && times_[i] < columnEnd; ++i) {
            if (!std::isfinite(t.values[i])) continue;
            if (lo == i1 || t.values[i] < t.values[lo]) lo = i;
            if (hi == i1 || t.values[i] > t.values[hi]) hi = i;
        }
        if (lo == i1) continue;
        const std::size_t a = std::min(lo, hi), b = std::max(lo, hi);
        pts.append({times_[a], t.values[a]});
        if (b != a) pts.append({times_[b], t.values[b]});
        top = std::max(top, t.values[hi]);
    }
    t.line->replace(pts);
    return top;
}
