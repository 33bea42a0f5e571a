#pragma once

#include "TransferFunction.h"
#include "TransferFunctionPreset.h"

#include <QString>
#include <vector>

// The built-in presets of both editors, and the conversion between a
// preset's normalised points and an editor's point list at its current size.
class TransferFunctionPresets {
public:
    using Kind = TransferFunctionPreset::Kind;
    using Points = TransferFunctionPreset::Points;

    static Kind kindFor(bool cantChangeOpacity);

    // In menu order. The 2D editor's are colour maps; the 3D editor's are
    // opacity-and-colour ramps.
    static const std::vector<TransferFunctionPreset>& builtIn(Kind kind);
    // Names are compared without regard to case, so that no user preset can
    // pass for a built-in one.
    static const TransferFunctionPreset* findBuiltIn(Kind kind, const QString& name);
    static bool isBuiltInName(Kind kind, const QString& name);
    static bool sameName(const QString& a, const QString& b);

    // The editor's list for `points` (at least two) at width × height, as the
    // editor's own edits would leave it: whole numbers, the first point at
    // x = 0 and the last at x = trunc(width), inner x strictly increasing
    // (an inner point that would land on or before its predecessor, or on
    // the last point, is dropped), y in [0, trunc(height)] or trunc(0.5 ×
    // height) for the restricted editor, colour components clamped to [0, 1].
    static TransferFunction::PointList toPointList(const Points& points, float width, float height,
                                                   bool cantChangeOpacity);

    // The normalised points of an editor's list, for saving it as a preset.
    static Points fromPointList(const TransferFunction::PointList& list, float width, float height);
};
