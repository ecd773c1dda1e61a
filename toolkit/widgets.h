// The two control kinds that Qt has no widget for: the indicator lamp and the canvas.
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
