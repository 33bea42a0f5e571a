#include "TransferFunctionPainter.h"

#include "ColorConversion.h"
#include "TransferFunctionView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

std::vector<QColor> TransferFunctionPainter::gradientColumns() const
{
    // Column by column from the model's own gradient, so that what is shown
    // is exactly what colorAtLocation evaluates (also for stops outside
    // [0, 1] or out of order, which a Qt gradient would refuse). The colour's
    // alpha takes no part: the editor paints every pixel.
    const Gradient gradient = editor_.getGradient();
    const float w = editor_.width();
    const double dpr = editor_.devicePixelRatioF();
    const int columns = int(std::ceil(double(w) * dpr));
    std::vector<QColor> colours;
    colours.reserve(std::size_t(std::max(columns, 0)));
    for (int k = 0; k < columns; ++k) {
        const float centre = float((k + 0.5) / dpr);
        colours.push_back(toOpaqueQColor(gradient.colorAt(centre / w)));
    }
    return colours;
}

void TransferFunctionPainter::drawGradient(QPainter& painter,
                                           const std::vector<QColor>& columns) const
{
    const double dpr = editor_.devicePixelRatioF();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (std::size_t k = 0; k < columns.size(); ++k)
        painter.fillRect(QRectF(double(k) / dpr, 0, 1.0 / dpr, double(editor_.height())),
                         columns[k]);
}

void TransferFunctionPainter::drawPoints(QPainter& painter, int n) const
{
    // Drawn half a pixel right and down of the exact geometry: a point then
    // sits on the centre of the pixel a click on which gives its coordinates,
    // and the level stretches of the polyline are one crisp pixel wide
    // instead of two blurred ones.
    painter.translate(0.5, 0.5);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPen rim(Qt::white, 1.0);
    const TransferFunction::PointList& list = *editor_.points();
    QPainterPath polyline;
    for (int i = 0; i < n; ++i) {
        const TransferFunctionPoint& point = list[std::size_t(i)];
        const QPointF vertex = editor_.widgetPosition(QPointF(point.intX(), point.intY()));
        if (i == 0)
            polyline.moveTo(vertex);
        else
            polyline.lineTo(vertex);

        const QRectF square = editor_.boundsForItem(std::int16_t(i));
        // The square's top edge in the model is its top-left corner in Qt.
        const QPointF topLeft =
            editor_.widgetPosition(QPointF(square.x(), square.y() + square.height()));
        const QRectF box(topLeft, square.size());
        painter.setPen(rim);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(box);
    }
    painter.setPen(QPen(Qt::black, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(polyline);
}
