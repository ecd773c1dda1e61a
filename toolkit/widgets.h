// The two control kinds that Qt has no widget for, the indicator lamp and the canvas, and the
// two passive pieces of a panel: a control's label and the labelled frame behind a group.
#pragma once

#include <QStaticText>
#include <QWidget>

#include <functional>
#include <vector>

#include "toolkit/userint.h"

// A round lamp, lit or dark.
class LampWidget : public QWidget {
public:
    explicit LampWidget(QWidget* parent);
    void setOn(bool on);
    bool isOn() const { return on_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
};

// A control's label: one line of text in the label's text colour, greyed while dimmed. A
// QLabel laid its text out anew for every paint and announced every text to the
// accessibility layer, which made the labels a large part of loading and first painting a
// panel; this one lays the text out once.
class LabelWidget : public QWidget {
public:
    LabelWidget(const QString& text, QWidget* parent);
    QString text() const { return text_.text(); }
    void setText(const QString& text);
    void setAlignment(Qt::Alignment alignment);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStaticText text_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

// A labelled frame behind a group of controls. The controls are its siblings, not its
// children, so it repaints under every control that changes; it draws two lines and a text
// instead of the style's scaled border pixmap, which made each such repaint (and the panel's
// first paint) several times dearer and started image-scaling threads.
class GroupFrame : public QWidget {
public:
    GroupFrame(const QString& title, QWidget* parent);
    const QString& title() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
};

// What a panel's controls sit on, inside the window's scroll area: the area gives it the
// window's size, never less than the panel's, and it places its pieces anew each time.
class PanelSurface : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> resized;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (resized) resized();
    }
};

// Keeps the drawing operations it is given, in drawing units, and repaints them scaled.
class CanvasWidget : public QWidget {
public:
    explicit CanvasWidget(QWidget* parent);

    void drawRect(Rect rect, int drawMode);
    void drawLine(Point from, Point to);
    const std::vector<CanvasOp>& ops() const { return ops_; }

    int penColor = VAL_BLACK;
    double xScaling = 1.0;  // pixels per drawing unit
    double yScaling = 1.0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<CanvasOp> ops_;
};
