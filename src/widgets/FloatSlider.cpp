/*
 * Keeps an exact float in value_ and shows it on a slider of 10000 integer steps. Values set from
 * code pass through setFloatValue, which clamps, stores and then moves the handle; a handle moved
 * by the user arrives in handleMoved, which computes the value from the position.
 */
#include "FloatSlider.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

FloatSlider::FloatSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setRange(0, kPositions);
    setTracking(true);
    connect(this, &QSlider::valueChanged, this, &FloatSlider::handleMoved);
}

void FloatSlider::setMinimumValue(double minimum)
{
    minimum_ = static_cast<float>(minimum);
    setFloatValue(value_);
    syncHandle();
}

void FloatSlider::setMaximumValue(double maximum)
{
    maximum_ = static_cast<float>(maximum);
    setFloatValue(value_);
    syncHandle();
}

void FloatSlider::setFloatValue(float value)
{
    if (std::isnan(value))
        value = minimum_;
    // Ordering the two limits first keeps std::clamp defined while the minimum is above the
    // maximum, as it can be between the two setters.
    value = std::clamp(value, std::min(minimum_, maximum_), std::max(minimum_, maximum_));
    // 0 and -0 compare equal, so the sign bit decides whether one replaces the other.
    if (value == value_ && std::signbit(value) == std::signbit(value_)) {
        syncHandle();
        return;
    }
    value_ = value;
    syncHandle();
    Q_EMIT floatValueChanged(value_);
}

QString FloatSlider::valueText() const
{
    return QString::number(double(value_), 'g', 6);
}

void FloatSlider::syncHandle()
{
    const float span = maximum_ - minimum_;
    const int position =
        span > 0 ? int(std::lround(double(value_ - minimum_) / double(span) * kPositions)) : 0;
    // setValue emits valueChanged synchronously, and the flag makes handleMoved ignore it. Without
    // it, 0.12344 in a range of 0 to 1 would go to position 1234 and come back as 0.1234.
    syncing_ = true;
    setValue(position);
    syncing_ = false;
}

void FloatSlider::handleMoved(int position)
{
    if (syncing_)
        return;
    const float value =
        static_cast<float>(double(minimum_) + double(maximum_ - minimum_) * position / kPositions);
    if (value == value_)
        return;
    value_ = std::clamp(value, std::min(minimum_, maximum_), std::max(minimum_, maximum_));
    Q_EMIT floatValueChanged(value_);
}
