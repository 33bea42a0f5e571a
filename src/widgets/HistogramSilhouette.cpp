#include "HistogramSilhouette.h"

#include "IntensityHistogram.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The histogram's tallest column reaches this fraction of the height, so the
// top edge, where the points of full opacity sit, stays clear.
constexpr double kHistogramPeak = 0.9;
// The silhouette is a white veil that lightens the gradient under it (its hue
// stays readable, and so do the black points and polyline over it), outlined
// in white over dark colours and in black over light ones, which also shows it
// where the gradient is too light for a veil to show.
const QColor kHistogramVeil(255, 255, 255, 80);
constexpr int kHistogramOutlineAlpha = 200;

// The counts under each of `columns` device columns: bin b falls in column
// floor(location(b) × devicePixels), the column whose gradient colour its
// voxels get. A column under no bin (an editor wider than 4096 device
// pixels) takes the bin at its centre, so that the silhouette has no gaps.
std::vector<std::uint64_t> columnCounts(const IntensityHistogram& h, int columns,
                                        double devicePixels)
{
    std::vector<std::uint64_t> counts(std::size_t(columns), 0);
    std::vector<bool> covered(std::size_t(columns), false);
    for (int b = 0; b < IntensityHistogram::kBins; ++b) {
        const double k = std::floor(IntensityHistogram::location(b) * devicePixels);
        if (k < 0 || k >= columns)
            continue;
        counts[std::size_t(k)] += h.count(b);
        covered[std::size_t(k)] = true;
    }
    for (int k = 0; k < columns; ++k) {
        if (covered[std::size_t(k)])
            continue;
        const double centre = (k + 0.5) / devicePixels;
        const int bin = std::min(int(centre * 65535.0 / 16.0), IntensityHistogram::kBins - 1);
        counts[std::size_t(k)] = h.count(bin);
    }
    return counts;
}

QColor outlineColour(const QColor& under)
{
    const int shade = qGray(under.rgb()) < 128 ? 255 : 0;
    return QColor(shade, shade, shade, kHistogramOutlineAlpha);
}

} // namespace

bool HistogramSilhouette::setHistogram(std::shared_ptr<const IntensityHistogram> histogram)
{
    if (histogram == histogram_)
        return false;
    histogram_ = std::move(histogram);
    width_ = -1; // the columns belong to the old histogram, whatever the width
    return true;
}

void HistogramSilhouette::refresh(float w, double dpr)
{
    if (!histogram_) {
        columns_.clear();
        width_ = -1;
        return;
    }
    if (w == width_ && dpr == pixelRatio_)
        return;
    width_ = w;
    pixelRatio_ = dpr;
    const double devicePixels = double(w) * dpr;
    const std::vector<std::uint64_t> counts =
        columnCounts(*histogram_, int(std::ceil(devicePixels)), devicePixels);
    columns_.assign(counts.size(), 0.0f);
    const std::uint64_t largest =
        counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    if (largest == 0)
        return;
    // Logarithmic: the air peak of a scan outnumbers its dense structures by
    // thousands of times, and both should show.
    const double scale = 1.0 / std::log1p(double(largest));
    for (std::size_t k = 0; k < counts.size(); ++k)
        columns_[k] = float(std::log1p(double(counts[k])) * scale);
}

std::vector<double> HistogramSilhouette::tops(double h) const
{
    // Whole device pixels up from the bottom edge, in Qt's top-down
    // coordinates: a column of height 0 has its top at the bottom edge.
    const double dpr = pixelRatio_;
    const double peak = kHistogramPeak * h * dpr;
    std::vector<double> tops(columns_.size());
    for (std::size_t k = 0; k < tops.size(); ++k)
        tops[k] = h - std::round(double(columns_[k]) * peak) / dpr;
    return tops;
}

void HistogramSilhouette::draw(QPainter& painter, const std::vector<QColor>& columns,
                               double h) const
{
    // Each column lies over the gradient column of the same device pixels,
    // so no pixel of the veil is blended twice.
    const std::vector<double> tops = this->tops(h);
    const std::size_t n = std::min(columns.size(), tops.size());
    const double dpr = pixelRatio_;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (std::size_t k = 0; k < n; ++k) {
        if (tops[k] >= h)
            continue;
        const double left = double(k) / dpr;
        painter.fillRect(QRectF(left, tops[k], 1.0 / dpr, h - tops[k]), kHistogramVeil);
        // The outline: the column's top pixel, and down its sides as far as
        // a lower neighbour leaves them bare.
        const double below = std::max(
            {tops[k] + 1.0 / dpr, k > 0 ? tops[k - 1] : 0.0, k + 1 < n ? tops[k + 1] : 0.0});
        painter.fillRect(QRectF(left, tops[k], 1.0 / dpr, std::min(below, h) - tops[k]),
                         outlineColour(columns[k]));
    }
}
