/*
 * Builds mappings and writes them as text; the arithmetic for each voxel is inline in the header.
 */
#include "IntensityMapping.h"

#include "RealText.h"

#include <cmath>
#include <limits>

// A range of one value gets scale 0 instead of a division by zero. For −1024…3071 the scale is
// 4095 / 4095 = 1.
IntensityMapping::IntensityMapping(QString sourceType, Kind kind, double low, double high)
    : sourceType_(std::move(sourceType)), kind_(kind), low_(low), high_(high), dataLow_(low),
      dataHigh_(high), scale_(high > low ? kMaxIntensity / (high - low) : 0.0)
{
}

IntensityMapping IntensityMapping::asStored(QString sourceType, double dataLow, double dataHigh)
{
    IntensityMapping mapping(std::move(sourceType), Kind::AsStored, 0.0, kMaxIntensity);
    // Only the range named in the text changes: low_, high_ and scale_ stay those of 0…4095, so
    // map remains the identity.
    mapping.dataLow_ = dataLow;
    mapping.dataHigh_ = dataHigh;
    return mapping;
}

QString IntensityMapping::formatValue(double value)
{
    // A value that a float holds (of float32 data, as a rule) in the
    // shortest form that reads back as that float: "0.1", not
    // "0.10000000149011612".
    QString text =
        value == std::trunc(value) && std::fabs(value) < 1e15
            ? QString::number(static_cast<long long>(value))
        : std::fabs(value) <= std::numeric_limits<float>::max() && double(float(value)) == value
            ? RealText::fromFloat(float(value))
            : RealText::fromDouble(value);
    // Only a leading minus is replaced. −0.0 has none by now: as a whole number below 1e15 it went
    // through long long and became "0".
    if (text.startsWith(QLatin1Char('-')))
        text.replace(0, 1, QChar(0x2212));
    return text;
}

QString IntensityMapping::text() const
{
    if (kind_ == Kind::AsStored) {
        const QString low = formatValue(dataLow_);
        const QString high = formatValue(dataHigh_);
        return QStringLiteral("%1 %2…%3 → %2…%3 (as stored)").arg(sourceType_, low, high);
    }
    QString text = QStringLiteral("%1 %2…%3 → 0…%4")
                       .arg(sourceType_, formatValue(low_), formatValue(high_))
                       .arg(kMaxIntensity);
    if (kind_ == Kind::Window)
        text += QStringLiteral(" (window)");
    return text;
}
