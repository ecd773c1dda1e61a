// The chart's drawing on Qt Charts (see toolkit/chartplot.h): value traces against a left
// and a right axis, with on/off traces stacked in a strip underneath, and in review the
// mouse zoom and the scroll bar. A Qt plug-in, loaded when a chart is first shown.
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLineSeries>
#include <QObject>
#include <QPen>
#include <QScrollBar>
#include <QValueAxis>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "toolkit/chartplot.h"

namespace {

// Pixels around the two plots, the same for both, so that their time axes line up.
constexpr int kPlotLeft = 118;
constexpr int kPlotRight = 64;
constexpr int kLegendHeight = 30;
constexpr int kTimeAxisHeight = 44;
constexpr int kStripTop = 4;
constexpr int kStripAxisHeight = 22;
constexpr int kScrollBarHeight = 16;
constexpr double kTopShare = 0.6;        // of the height left over for the two plots
constexpr int kTracePenWidth = 1;        // pixels
constexpr double kBandFontPoints = 7.0;  // the bands are about 17 pixels high
constexpr double kBandNameGap = 6.0;     // pixels between a band's name and the plot
// An on/off trace sits low in its band when off and high when on.
constexpr double kOffLevel = 0.2;
constexpr double kOnLevel = 0.8;
// Value axes start at these tops and grow to the next 1, 2 or 5 step above the data.
constexpr double kLeftAxisFloor = 100.0;
constexpr double kRightAxisFloor = 1000.0;
constexpr int kScrollSteps = 1000;  // scroll bar positions per view width

double niceTop(double value, double floor)
{
    if (!(value > floor)) return floor;
    const double step = std::pow(10.0, std::floor(std::log10(value)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * step >= value) return m * step;
    return 10.0 * step;
}

QString qtText(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

class QtChartsPlot : public QWidget, public ChartPlot {
public:
    QtChartsPlot(QWidget* parent, ChartPlotHost& host);

    QWidget* widget() override { return this; }
    void setLayout(const ChartPlotLayout& layout) override;
    void setSeriesVisible(int series, bool visible) override;
    void setReview(bool review) override;
    void draw(const ChartPlotView& view) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Trace {
        ChartAxis axis = ChartAxis::Left;
        QLineSeries* line = nullptr;
    };

    void placeBandNames();
    // Hands the trace's points in the view to its line; returns the highest of them.
    double drawTrace(Trace& trace, std::span<const double> times, std::span<const double> values, double from,
                     double to, int band);
    void syncScrollBar(std::span<const double> times, double from, double to);

    ChartPlotHost& host_;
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
    std::vector<Trace> traces_;
    bool review_ = false;
    bool drawing_ = false;  // the axes' ranges are being set by draw, not by the operator
    bool syncingScroll_ = false;
};

QtChartsPlot::QtChartsPlot(QWidget* parent, ChartPlotHost& host) : QWidget(parent), host_(host)
{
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
        if (!syncingScroll_ && review_) host_.plotScrolled(static_cast<double>(position) / kScrollSteps);
    });
    // A range dragged out with the mouse (or undone with the right button) in review.
    connect(time_, &QValueAxis::rangeChanged, this, [this](qreal from, qreal to) {
        if (!drawing_ && review_) host_.plotRangeChosen(from, to);
    });
}

void QtChartsPlot::setLayout(const ChartPlotLayout& layout)
{
    for (Trace& t : traces_) {
        (t.axis == ChartAxis::OnOff ? strip_ : chart_)->removeSeries(t.line);
        delete t.line;
    }
    traces_.clear();
    for (const QString& label : bands_->categoriesLabels()) bands_->remove(label);
    for (QGraphicsSimpleTextItem* label : bandNames_) delete label;
    bandNames_.clear();

    time_->setTitleText(qtText(layout.timeTitle));
    left_->setTitleText(qtText(layout.leftTitle));
    right_->setTitleText(qtText(layout.rightTitle));
    int band = 0;
    for (const ChartPlotSeries& wanted : layout.series) {
        Trace t;
        t.axis = wanted.axis;
        t.line = new QLineSeries;
        const QString name = qtText(wanted.name);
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
        t.line->setVisible(wanted.visible);
        traces_.push_back(t);
    }
    bands_->setRange(0, std::max(band, 1));
    bands_->setStartValue(0);
    placeBandNames();
}

void QtChartsPlot::setSeriesVisible(int series, bool visible)
{
    if (series >= 0 && series < static_cast<int>(traces_.size()))
        traces_[static_cast<std::size_t>(series)].line->setVisible(visible);
}

void QtChartsPlot::setReview(bool review)
{
    review_ = review;
    chartView_->setRubberBand(review_ ? QChartView::HorizontalRubberBand : QChartView::NoRubberBand);
    scroll_->setVisible(review_);
    resizeEvent(nullptr);
}

void QtChartsPlot::resizeEvent(QResizeEvent*)
{
    const int w = width();
    const int bar = review_ ? kScrollBarHeight : 0;
    const int plots = std::max(height() - bar, 0);
    const int top = static_cast<int>(plots * kTopShare);
    chartView_->setGeometry(0, 0, w, top);
    stripView_->setGeometry(0, top, w, plots - top);
    // A chart lays out its background only while no plot area is fixed, and a view resizes its
    // chart only once shown: on the first call the views are still hidden, so size the charts here.
    chart_->resize(chartView_->size());
    strip_->resize(stripView_->size());
    scroll_->setGeometry(kPlotLeft, plots, std::max(w - kPlotLeft - kPlotRight, 0), bar);
    const double plotWidth = std::max(w - kPlotLeft - kPlotRight, 1);
    chart_->setPlotArea(
        QRectF(kPlotLeft, kLegendHeight, plotWidth, std::max(top - kLegendHeight - kTimeAxisHeight, 1)));
    chart_->legend()->setGeometry(QRectF(0, 0, w, kLegendHeight));
    strip_->setPlotArea(
        QRectF(kPlotLeft, kStripTop, plotWidth, std::max(plots - top - kStripTop - kStripAxisHeight, 1)));
    placeBandNames();
}

void QtChartsPlot::placeBandNames()
{
    const QRectF plot = strip_->plotArea();
    const double band = plot.height() / static_cast<double>(std::max<std::size_t>(bandNames_.size(), 1));
    for (std::size_t i = 0; i < bandNames_.size(); ++i) {
        const QRectF box = bandNames_[i]->boundingRect();
        bandNames_[i]->setPos(plot.left() - box.width() - kBandNameGap,
                              plot.bottom() - (static_cast<double>(i) + 0.5) * band - box.height() / 2);
    }
}

bool QtChartsPlot::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel || !review_) return QWidget::eventFilter(watched, event);
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const double x = wheel->position().x() - kPlotLeft;
    const double share = std::clamp(x / std::max(width() - kPlotLeft - kPlotRight, 1), 0.0, 1.0);
    host_.plotWheelTurned(share, wheel->angleDelta().y() > 0);
    return true;
}

void QtChartsPlot::syncScrollBar(std::span<const double> times, double from, double to)
{
    if (!review_ || times.empty()) return;
    // The chart keeps a review view within the points and at least its narrowest wide, so
    // the bar covers whichever of the two is longer.
    const double width = to - from;
    const double whole = std::max(times.back() - times.front(), width);
    syncingScroll_ = true;
    scroll_->setRange(0, static_cast<int>((whole - width) / width * kScrollSteps));
    scroll_->setPageStep(kScrollSteps);
    scroll_->setSingleStep(kScrollSteps / 10);
    scroll_->setValue(static_cast<int>((from - times.front()) / width * kScrollSteps));
    syncingScroll_ = false;
}

void QtChartsPlot::draw(const ChartPlotView& view)
{
    const double from = view.from, to = view.to;
    const QString format = to - from < 20.0 ? QStringLiteral("%.1f") : QStringLiteral("%.0f");
    drawing_ = true;
    for (QValueAxis* a : {time_, stripTime_}) {
        if (a->labelFormat() != format) a->setLabelFormat(format);
        a->setRange(from, to);
    }
    drawing_ = false;
    int band = 0;
    double leftTop = 0.0, rightTop = 0.0;
    for (std::size_t i = 0; i < traces_.size() && i < view.values.size(); ++i) {
        Trace& t = traces_[i];
        if (t.axis == ChartAxis::OnOff) {
            drawTrace(t, view.times, view.values[i], from, to, band++);
            continue;
        }
        const double top = drawTrace(t, view.times, view.values[i], from, to, 0);
        double& axisTop = t.axis == ChartAxis::Left ? leftTop : rightTop;
        axisTop = std::max(axisTop, top);
    }
    left_->setRange(0, niceTop(leftTop, kLeftAxisFloor));
    right_->setRange(0, niceTop(rightTop, kRightAxisFloor));
    syncScrollBar(view.times, from, to);
}

double QtChartsPlot::drawTrace(Trace& t, std::span<const double> times, std::span<const double> values, double from,
                               double to, int band)
{
    QList<QPointF> pts;
    if (!t.line->isVisible() || times.empty() || values.size() != times.size()) {
        // Handing an empty trace over again would still make the chart lay it out anew.
        if (t.line->count() > 0) t.line->clear();
        return 0.0;
    }
    // One point either side of the view, so that the trace runs to its edges.
    const auto begin = std::lower_bound(times.begin(), times.end(), from);
    const auto end = std::upper_bound(times.begin(), times.end(), to);
    const std::size_t i0 = static_cast<std::size_t>(std::max<std::ptrdiff_t>(begin - times.begin() - 1, 0));
    const std::size_t i1 = std::min(static_cast<std::size_t>(end - times.begin()) + 1, times.size());

    if (t.axis == ChartAxis::OnOff) {
        // A step trace needs only its edges.
        const auto level = [&](std::size_t i) { return band + (values[i] != 0.0 ? kOnLevel : kOffLevel); };
        pts.append({times[i0], level(i0)});
        for (std::size_t i = i0 + 1; i < i1; ++i)
            if (level(i) != level(i - 1)) {
                pts.append({times[i], level(i - 1)});
                pts.append({times[i], level(i)});
            }
        pts.append({times[i1 - 1], level(i1 - 1)});
        t.line->replace(pts);
        return 0.0;
    }

    // More points than the plot has pixels: each pixel column keeps its lowest and highest.
    const double pixels = std::max(chart_->plotArea().width(), 1.0);
    double top = 0.0;
    if (static_cast<double>(i1 - i0) <= 2 * pixels) {
        for (std::size_t i = i0; i < i1; ++i)
            if (std::isfinite(values[i])) {
                pts.append({times[i], values[i]});
                top = std::max(top, values[i]);
            }
        t.line->replace(pts);
        return top;
    }
    const double columnSeconds = (to - from) / pixels;
    std::size_t i = i0;
    while (i < i1) {
        const double columnEnd = from + (std::floor((times[i] - from) / columnSeconds) + 1) * columnSeconds;
        std::size_t lo = i1, hi = i1;
        for (; i < i1 && times[i] < columnEnd; ++i) {
            if (!std::isfinite(values[i])) continue;
            if (lo == i1 || values[i] < values[lo]) lo = i;
            if (hi == i1 || values[i] > values[hi]) hi = i;
        }
        if (lo == i1) continue;
        const std::size_t a = std::min(lo, hi), b = std::max(lo, hi);
        pts.append({times[a], values[a]});
        if (b != a) pts.append({times[b], values[b]});
        top = std::max(top, values[hi]);
    }
    t.line->replace(pts);
    return top;
}

}  // namespace

// The plug-in's root object, which Qt's plug-in loader makes.
class QtChartsPlotFactory : public QObject, public ChartPlotFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KESTA_CHART_PLOT_IID)
    Q_INTERFACES(ChartPlotFactory)

public:
    ChartPlot* makePlot(QWidget* parent, ChartPlotHost& host) override { return new QtChartsPlot(parent, host); }
};

#include "chartplot.moc"
