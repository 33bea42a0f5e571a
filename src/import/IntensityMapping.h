#pragma once

#include <QString>
#include <cmath>
#include <cstdint>

// How source intensities become the viewer's 12-bit ones: the source range
// [low, high] maps linearly onto 0…4095, values outside it are clamped.
// Data maps its own minimum and maximum, or a window the caller chose;
// integer data within 0…4095 can be kept as stored (the range is then
// 0…4095 itself, which documents save and compare; the text names the
// data's own minimum and maximum instead).
class IntensityMapping {
public:
    static constexpr int kMaxIntensity = 4095;

    enum class Kind {
        AsStored,  // integer data within 0…4095 kept as it is: low 0, high 4095
        DataRange, // the data's minimum and maximum
        Window,    // a range the caller set
    };

    // `sourceType` names the file's pixel type ("int16", "float32"). A
    // range of one value (constant data) maps everything to 0.
    IntensityMapping(QString sourceType, Kind kind, double low, double high);
    // Integer data within 0…4095, kept as stored: the range 0…4095, and the
    // data's own `dataLow`…`dataHigh` for the text.
    static IntensityMapping asStored(QString sourceType, double dataLow, double dataHigh);

    QString sourceType() const { return sourceType_; }
    Kind kind() const { return kind_; }
    double low() const { return low_; }
    double high() const { return high_; }
    // What the data spans, as far as the mapping knows it: the data's own
    // range for AsStored (0…4095 when it was not given), low…high otherwise.
    double dataLow() const { return dataLow_; }
    double dataHigh() const { return dataHigh_; }

    // The 12-bit intensity of a source value: linear, rounded half away
    // from zero, clamped to 0…4095. NaN and −∞ give 0, +∞ gives 4095.
    // Inline: the importer calls it for every voxel.
    std::uint16_t map(double value) const
    {
        if (std::isnan(value))
            return 0;
        // The difference is formed first, in double: for the 0…4095 of data
        // kept as stored it is the value itself, and the scale exactly 1.
        const double scaled = (value - low_) * scale_;
        if (!(scaled > 0.0))
            return 0;
        if (scaled >= kMaxIntensity)
            return kMaxIntensity;
        return static_cast<std::uint16_t>(std::floor(scaled + 0.5));
    }

    // "int16 −1024…3071 → 0…4095", " (window)" after a window's; data kept
    // as stored names its own range, which it keeps: "uint8 3…250 → 3…250
    // (as stored)".
    QString text() const;

    // A number as the text writes it: integers whole, others in their
    // shortest form, a true minus sign.
    static QString formatValue(double value);

private:
    QString sourceType_;
    Kind kind_;
    double low_;
    double high_;
    double dataLow_;
    double dataHigh_;
    double scale_; // 4095 / (high − low), or 0 for a range of one value
};
