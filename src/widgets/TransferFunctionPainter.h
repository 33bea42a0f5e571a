#pragma once

#include <QColor>
#include <vector>

class QPainter;
class TransferFunctionView;

// Draws a transfer-function editor's gradient and its points with the
// opacity polyline, from what the editor answers (its size, pixel ratio,
// gradient, points and their squares). The editor is not owned and
// outlives the painter.
class TransferFunctionPainter {
public:
    explicit TransferFunctionPainter(const TransferFunctionView& editor) : editor_(editor) {}

    // The gradient's colour of each device-pixel column, opaque.
    std::vector<QColor> gradientColumns() const;
    void drawGradient(QPainter& painter, const std::vector<QColor>& columns) const;
    // The first `count` points and the polyline through them.
    void drawPoints(QPainter& painter, int count) const;

private:
    const TransferFunctionView& editor_;
};
