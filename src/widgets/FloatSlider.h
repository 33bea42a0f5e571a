#pragma once

#include <QSlider>

// A horizontal slider over a single-precision range. The value is held as the
// float it was given, not as the position of the handle, so a value restored
// from a document reads back bit for bit; dragging sets the value from the
// handle's position. valueChanged fires continuously while dragging.
class FloatSlider : public QSlider {
    Q_OBJECT
    Q_PROPERTY(double minimumValue READ minimumValue WRITE setMinimumValue)
    Q_PROPERTY(double maximumValue READ maximumValue WRITE setMaximumValue)
    Q_PROPERTY(double floatValue READ floatValueAsDouble WRITE setFloatValueFromDouble)

public:
    explicit FloatSlider(QWidget* parent = nullptr);

    double minimumValue() const { return minimum_; }
    double maximumValue() const { return maximum_; }
    void setMinimumValue(double minimum);
    void setMaximumValue(double maximum);

    float floatValue() const { return value_; }
    // Clamps to the range, as a slider does, and moves the handle; emits
    // floatValueChanged only when the value really changed.
    void setFloatValue(float value);

    // The value as the panel's text field shows it.
    QString valueText() const;

Q_SIGNALS:
    void floatValueChanged(float value);

private:
    static constexpr int kPositions = 10000;

    double floatValueAsDouble() const { return value_; }
    void setFloatValueFromDouble(double value) { setFloatValue(static_cast<float>(value)); }
    void syncHandle();
    void handleMoved(int position);

    float minimum_ = 0;
    float maximum_ = 1;
    float value_ = 0;
    bool syncing_ = false;
};
