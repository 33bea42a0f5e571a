#pragma once

#include <QString>
#include <cmath>
#include <optional>
#include <utility>

// A source range [low, high] to map onto 0…4095 instead of the data's own.
using IntensityWindow = std::pair<double, double>;

// A window the mapping can use: both ends finite, low below high.
inline bool isValidWindow(const IntensityWindow& window)
{
    return std::isfinite(window.first) && std::isfinite(window.second) &&
           window.first < window.second;
}

// How a file of another format became 12-bit intensities: the source range
// that was mapped onto 0…4095 (a document keeps it, so that its file looks
// the same each time it opens) and, in words, the mapping and what else the
// user should know (the time point of a 4D image), for the status bar.
struct SourceIntensities {
    IntensityWindow range{0.0, 4095.0};
    QString text;
    // The unit of the source values when the file names one: "HU" for
    // CT (Hounsfield units); empty otherwise.
    QString unit;
};
