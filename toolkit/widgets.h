// The two control kinds that Qt has no widget for, the indicator lamp and the canvas, and the
// labelled frame drawn behind a group of controls.
#pragma once

#include <QWidget>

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
