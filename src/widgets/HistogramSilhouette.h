#pragma once

#include <QColor>
#include <memory>
#include <vector>

class IntensityHistogram;
class QPainter;

// The intensity histogram as the transfer-function editor draws it over
// its gradient: a translucent silhouette whose columns rise with the
// logarithm of their counts, one column per device pixel. Bin b sits at
// x = location(b) × width, where the gradient shows the colour its voxels
// get.
class HistogramSilhouette {
public:
    // Shared read-only; nullptr clears it. False when `histogram` is the
    // one already held.
    bool setHistogram(std::shared_ptr<const IntensityHistogram> histogram);
    const std::shared_ptr<const IntensityHistogram>& histogram() const { return histogram_; }

    // Sums the histogram to the device-pixel columns of an editor `width`
    // wide, as heights from 0 to 1; only when the histogram, the width or
    // the pixel ratio changed since the last call.
    void refresh(float width, double devicePixelRatio);

    // Draws the silhouette of the last refresh() over the gradient's
    // device `columns` of an editor `height` high.
    void draw(QPainter& painter, const std::vector<QColor>& columns, double height) const;

private:
    std::vector<double> tops(double height) const;

    std::shared_ptr<const IntensityHistogram> histogram_;
    std::vector<float> columns_;
    // What columns_ was built for.
    float width_ = -1;
    double pixelRatio_ = 0;
};
