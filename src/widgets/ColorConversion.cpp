/*
 * Converts colours between the model's float components and QColor, with every float bound for Qt
 * passing through one range check.
 */
#include "ColorConversion.h"

#include <algorithm>
#include <cmath>

namespace {

float unitComponent(float value)
{
    // std::clamp would hand NaN back, since comparisons with it are false; 1.5 gives 1.
    if (std::isnan(value))
        return 0.0f;
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

QColor toQColor(const Rgba& color)
{
    return QColor::fromRgbF(unitComponent(color.r), unitComponent(color.g), unitComponent(color.b),
                            unitComponent(color.a));
}

QColor toOpaqueQColor(const Rgba& color)
{
    return QColor::fromRgbF(unitComponent(color.r), unitComponent(color.g), unitComponent(color.b),
                            1.0f);
}

Rgba toRgba(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}
