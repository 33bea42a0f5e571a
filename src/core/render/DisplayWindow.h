#pragma once

#include "SourceIntensities.h"

#include <QString>
#include <array>
#include <optional>

struct SettingsSet;

// The 2D window: the 12-bit intensities [low, high] that span the colour
// table in 2D, below low its first entry, above high its last. The document
// keeps it as window2DLow and window2DHigh. A window always holds something:
// both ends lie in 0…4095 with low below high; the full range 0…4095 is the
// picture without a window (the passes then leave the values untouched, so
// that its pixels are those of a viewer without one). Source units are the
// file's own, through the range its intensities were mapped from
// (SourceIntensities::range); without one (a .dat file, a built-in) they are
// the 12-bit values themselves.
class DisplayWindow {
public:
    static constexpr double kFullHigh = 4095;
    // The narrowest window a drag or a preset makes, in 12-bit units.
    static constexpr double kNarrowest = 1;

    // A CT window in Hounsfield units, as radiologists name them.
    struct Preset {
        const char* name;
        double width;
        double level;
    };
    static const std::array<Preset, 4>& ctPresets();

    // The full range.
    DisplayWindow() = default;
    // Clamps each end to 0…4095; a window that then holds nothing (low at or
    // above high, or an end that is not a number) is the full range.
    DisplayWindow(double low, double high);

    // The record's window, made valid as the constructor makes it.
    static DisplayWindow of(const SettingsSet& settings);
    void storeIn(SettingsSet& settings) const;

    double low() const { return low_; }
    double high() const { return high_; }
    double width() const { return high_ - low_; }
    double centre() const { return (low_ + high_) / 2; }
    bool isFull() const { return low_ == 0 && high_ == kFullHigh; }

    // The window of `width` about `centre` (12-bit units), the width at
    // least kNarrowest; the ends are then cut at 0 and 4095. `clamped` says
    // whether they were.
    static DisplayWindow fromWidthAndCentre(double width, double centre, bool* clamped = nullptr);
    // The same from source units.
    static DisplayWindow fromSource(double width, double centre,
                                    const std::optional<SourceIntensities>& source,
                                    bool* clamped = nullptr);

    // A drag of `moved` logical pixels (x right, y down, as Qt gives them)
    // from this window in a view of `viewSize`: right widens, up raises the
    // level; a drag across the whole view changes either by the full range.
    DisplayWindow dragged(double movedX, double movedY, double viewWidth, double viewHeight) const;

    // A 12-bit value, or a difference of two, in source units.
    static double toSource(double value, const std::optional<SourceIntensities>& source);
    static double sourceDifference(double difference,
                                   const std::optional<SourceIntensities>& source);
    // "W 400 L 40": width and centre in source units.
    QString text(const std::optional<SourceIntensities>& source) const;
    // A number as the status bar shows it: whole from 1000 up, otherwise
    // four significant digits, with a true minus sign.
    static QString formatNumber(double value);

    bool operator==(const DisplayWindow&) const = default;

private:
    double low_ = 0;
    double high_ = kFullHigh;
};
