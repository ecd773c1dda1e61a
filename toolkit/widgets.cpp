#include "toolkit/widgets.h"

#include <QPaintEvent>
#include <QPainter>
#include <QtMath>

namespace {

constexpr QColor kLampOn{0x20, 0xC0, 0x20};
constexpr QColor kLampOff{0x40, 0x50, 0x40};
constexpr QColor kLampRim{0x20, 0x20, 0x20};
constexpr Qt::GlobalColor kCanvasBackground = Qt::white;
constexpr int kGroupTitleIndent = 8;   // pixels from the frame's left edge to its title
constexpr int kGroupTitlePadding = 3;  // pixels of background either side of the title

QColor fromRgb(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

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

LabelWidget::LabelWidget(const QString& text, QWidget* parent) : QWidget(parent)
{
    text_.setTextFormat(Qt::PlainText);
    text_.setPerformanceHint(QStaticText::AggressiveCaching);
    setText(text);
}

void LabelWidget::setText(const QString& text)
{
    text_.setText(text);
    text_.prepare(QTransform(), font());
    update();
}

void LabelWidget::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

QSize LabelWidget::sizeHint() const
{
    const QSizeF size = text_.size();
    return {qCeil(size.width()), qCeil(size.height())};
}

void LabelWidget::paintEvent(QPaintEvent*)
{
    if (text_.text().isEmpty()) return;
    QPainter p(this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QSizeF size = text_.size();
    const qreal x = (alignment_ & Qt::AlignRight) ? width() - size.width() : 0;
    const qreal y = (height() - size.height()) / 2;
    p.drawStaticText(QPointF(x, y), text_);
}

GroupFrame::GroupFrame(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {}

void GroupFrame::paintEvent(QPaintEvent* event)
{
    const QFontMetrics metrics = fontMetrics();
    // The frame's top line runs through the middle of the title, as a group box's does.
    const int top = metrics.height() / 2;
    // A field inside the group that changes repaints the part of the frame behind it, where
    // the frame has nothing: the Diagnostics panel's fields change with every record.
    const QRect inside(1, metrics.height(), width() - 2, height() - 1 - metrics.height());
    if (inside.contains(event->rect())) return;
    QPainter p(this);
    // Solid one-pixel rectangles are filled row by row in this thread; a stroked line of
    // more than about a hundred pixels is handed to the raster engine's worker threads.
    const QColor line = palette().color(QPalette::Mid);
    const int bottom = height() - 1;
    p.fillRect(0, top, width(), 1, line);
    p.fillRect(0, bottom, width(), 1, line);
    p.fillRect(0, top, 1, bottom - top, line);
    p.fillRect(width() - 1, top, 1, bottom - top, line);
    if (title_.isEmpty()) return;
    const int textWidth = metrics.horizontalAdvance(title_);
    const QRect textRect(kGroupTitleIndent, 0, textWidth + 2 * kGroupTitlePadding, metrics.height());
    p.fillRect(textRect, palette().color(QPalette::Window));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(textRect, Qt::AlignCenter, title_);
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
        const QColor color = fromRgb(op.color);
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
