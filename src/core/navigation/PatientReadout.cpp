/*
 * Formats a voxel's place and its value for the pointer's readout; both go through signedNumber(),
 * so they share its rounding and minus sign.
 */
#include "PatientReadout.h"

#include <QStringList>
#include <cmath>

QString PatientReadout::signedNumber(double value)
{
    const double rounded = std::round(value * 10) / 10;
    const QString magnitude = QString::number(std::abs(rounded), 'f', 1);
    // The test is on the rounded value: −0.04 rounds to negative zero, which is not below 0, and
    // reads 0.0.
    return rounded < 0 ? QStringLiteral("\u2212") + magnitude : magnitude;
}

QString PatientReadout::position(const PatientSpace& patient, const std::array<float, 3>& spacing,
                                 const std::array<int, 3>& voxel, int leaveOut)
{
    // LPS to RAS: the first two axes change sign.
    constexpr std::array<double, 3> kToRas = {-1, -1, 1};
    const char* letters = "RAS";
    QStringList parts;
    for (std::size_t a = 0; a < 3; ++a) {
        if (int(a) == leaveOut)
            continue;
        // With origin −90, spacing 1.5 and voxel 10 the first axis gives −75 in LPS, shown as R
        // 75.0.
        const double lps = patient.origin[a] + double(voxel[a]) * double(spacing[a]);
        parts << QString(QLatin1Char(letters[a])) + QLatin1Char(' ') +
                     signedNumber(kToRas[a] * lps);
    }
    return parts.join(QLatin1Char(' ')) + QStringLiteral(" mm");
}

QString PatientReadout::sourceValue(double value, const SourceIntensities& source)
{
    const auto [low, high] = source.range;
    // 0 maps to low and 4095 to high: with a range of −1024 to 3071, 1000 gives −24.
    const double v = low + value / 4095.0 * (high - low);
    if (!source.unit.isEmpty())
        return signedNumber(v) + QLatin1Char(' ') + source.unit;
    return QStringLiteral("source ") + signedNumber(v);
}
