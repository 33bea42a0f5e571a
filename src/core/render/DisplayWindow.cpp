/*
 * Keeps a 2D intensity window as two ends on the 12-bit scale and converts to and from the file's
 * units with a linear scale and origin. Presets, typed values and drags are reduced to a width and
 * a centre, which fromWidthAndCentre turns into ends within the range. The constructor then has
 * the last word: whatever it cannot accept becomes the full range.
 */
#include "DisplayWindow.h"

#include "SettingsSet.h"

#include <algorithm>
#include <cmath>

namespace {

// The source units per 12-bit unit.
double sourceScale(const std::optional<SourceIntensities>& source)
{
    // Scale 1 here and origin 0 below make the conversion an identity when there is no usable
    // range.
    if (!source || !isValidWindow(source->range))
        return 1;
    return (source->range.second - source->range.first) / DisplayWindow::kFullHigh;
}

double sourceOrigin(const std::optional<SourceIntensities>& source)
{
    return source && isValidWindow(source->range) ? source->range.first : 0;
}

} // namespace

const std::array<DisplayWindow::Preset, 4>& DisplayWindow::ctPresets()
{
    static const std::array<Preset, 4> presets = {{
        {"Brain", 80, 40},
        {"Soft Tissue", 400, 40},
        {"Lung", 1500, -600},
        {"Bone", 1800, 400},
    }};
    return presets;
}

DisplayWindow::DisplayWindow(double low, double high)
{
    // Returning early leaves the members at their defaults, the full range.
    if (!std::isfinite(low) || !std::isfinite(high))
        return;
    low = std::clamp(low, 0.0, kFullHigh);
    high = std::clamp(high, 0.0, kFullHigh);
    if (low >= high)
        return;
    low_ = low;
    high_ = high;
}

DisplayWindow DisplayWindow::of(const SettingsSet& settings)
{
    return {double(settings.window2DLow), double(settings.window2DHigh)};
}

void DisplayWindow::storeIn(SettingsSet& settings) const
{
    settings.window2DLow = float(low_);
    settings.window2DHigh = float(high_);
}

DisplayWindow DisplayWindow::fromWidthAndCentre(double width, double centre, bool* clamped)
{
    if (!std::isfinite(width) || !std::isfinite(centre)) {
        if (clamped)
            *clamped = false;
        return {};
    }
    width = std::clamp(width, kNarrowest, kFullHigh);
    // Keeps at least the narrowest window inside the range.
    centre = std::clamp(centre, kNarrowest / 2, kFullHigh - kNarrowest / 2);
    // Width 400 about 100 gives −100 to 300, which is cut to 0 to 300; the resulting window's
    // centre is then 150, not 100.
    const double low = centre - width / 2;
    const double high = centre + width / 2;
    if (clamped)
        *clamped = low < 0 || high > kFullHigh;
    return {std::max(low, 0.0), std::min(high, kFullHigh)};
}

DisplayWindow DisplayWindow::fromSource(double width, double centre,
                                        const std::optional<SourceIntensities>& source,
                                        bool* clamped)
{
    const double scale = sourceScale(source);
    // Only the centre is a position, so only it loses the origin. For a range of −1024 to 3071 the
    // scale is 1, and width 400 at level 40 becomes 864 to 1264.
    return fromWidthAndCentre(width / scale, (centre - sourceOrigin(source)) / scale, clamped);
}

DisplayWindow DisplayWindow::dragged(double movedX, double movedY, double viewWidth,
                                     double viewHeight) const
{
    // A view without extent contributes no change instead of a division by zero.
    const double across = viewWidth > 0 ? movedX / viewWidth : 0;
    const double up = viewHeight > 0 ? -movedY / viewHeight : 0;
    // Moving 100 pixels right in a view 1000 wide adds 409.5 to the width. Cutting at the ends
    // alters width and centre, so many small drags chained together can end elsewhere than one
    // drag measured from the starting window.
    return fromWidthAndCentre(width() + across * kFullHigh, centre() + up * kFullHigh);
}

double DisplayWindow::toSource(double value, const std::optional<SourceIntensities>& source)
{
    return sourceOrigin(source) + value * sourceScale(source);
}

double DisplayWindow::sourceDifference(double difference,
                                       const std::optional<SourceIntensities>& source)
{
    // The origin cancels out in a difference, so only the scale applies.
    return difference * sourceScale(source);
}

QString DisplayWindow::formatNumber(double value)
{
    // Rounding first keeps a −0.4 from showing as "−0".
    const double shown = std::abs(value) >= 1000 ? std::round(value) : value;
    QString text =
        std::abs(value) >= 1000 ? QString::number(shown, 'f', 0) : QString::number(shown, 'g', 4);
    // Only the leading hyphen is replaced; a negative zero loses its sign altogether.
    if (text.startsWith(QLatin1Char('-')))
        text = text == QLatin1String("-0") ? QStringLiteral("0") : QChar(0x2212) + text.mid(1);
    return text;
}

QString DisplayWindow::text(const std::optional<SourceIntensities>& source) const
{
    return QStringLiteral("W %1 L %2")
        .arg(formatNumber(sourceDifference(width(), source)),
             formatNumber(toSource(centre(), source)));
}
