#pragma once

#include "SettingsSet.h"
#include "TransferFunction.h"

// What an undo step restores: the settings record and both editors' point
// lists, copied as they were.
struct DocumentState {
    SettingsSet settings;
    TransferFunction::PointList points2D;
    TransferFunction::PointList points3D;

    // Bit for bit, so that a value restored is the value stored, and a NaN
    // equals itself.
    bool sameAs(const DocumentState& other) const;
    static bool sameSettings(const SettingsSet& a, const SettingsSet& b);
    static bool samePoints(const TransferFunction::PointList& a,
                           const TransferFunction::PointList& b);
};
