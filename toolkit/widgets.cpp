#include "toolkit/widgets.h"

#include <QPainter>

namespace {

constexpr QColor kLampOn{0x20, 0xC0, 0x20};
constexpr QColor kLampOff{0x40, 0x50, 0x40};
constexpr QColor kLampRim{0x20, 0x20, 0x20};
constexpr Qt::GlobalColor kCanvasBackground = Qt::white;

QColor FromRgb(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

LampWidget::LampWidget(QWidget* parent) : QWidget(parent) {}

void LampWidget::setOn(bool on)
{
    if (on_ == on) return;
    on_ = on;
    update();
}

void LampWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int d = std::min(width(), height()) - 2;
    const QColor fill = isEnabled() ? (on_ ? kLampOn : kLampOff) : kLampOff.lighter(160);
    p.setPen(kLampRim);
    p.setBrush(fill);
    p.drawEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d));
}

CanvasWidget::CanvasWidget(QWidget* parent) : QWidget(parent) {}

void CanvasWidget::drawRect(Rect rect, int drawMode)
{
    // A filled frame covers everything: what was drawn before can never show again.
    if (drawMode == VAL_DRAW_FRAME_AND_INTERIOR) ops_.clear();
    ops_.push_back(CanvasOp{CanvasOp::Kind::Rect, penColor, rect, {}, {}, drawMode});
    update();
}

void CanvasWidget::drawLine(Point from, Point to)
{
    ops_.push_back(CanvasOp{CanvasOp::Kind::Line, penColor, {}, from, to, 0});
    update();
}

void CanvasWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kCanvasBackground);
    p.scale(xScaling, yScaling);
    for (const CanvasOp& op : ops_) {
        const QColor color = FromRgb(op.color);
        QPen pen(color);
        pen.setCosmetic(true);  // one pixel wide whatever the scaling
        p.setPen(pen);
        if (op.kind == CanvasOp::Kind::Line) {
            p.drawLine(QPoint(op.from.x, op.from.y), QPoint(op.to.x, op.to.y));
            continue;
        }
        const QRect r(op.rect.left, op.rect.top, op.rect.width, op.rect.height);
        if (op.drawMode & VAL_DRAW_INTERIOR) p.fillRect(r, color);
        if (op.drawMode & VAL_DRAW_FRAME) p.drawRect(r.adjusted(0, 0, -1, -1));
    }
}
