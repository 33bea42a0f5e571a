#pragma once

#include "Rgba.h"

#include <QString>
#include <vector>

// A named look for a transfer-function editor, independent of the editor's
// size: x runs from 0 (left edge) to 1 (right edge), y from 0 (transparent)
// to 1 (opaque). The 2D and the 3D editor keep presets of their own, since a
// colour map for slices is not an opacity ramp for ray casting.
struct TransferFunctionPreset {
    enum class Kind { Editor2D, Editor3D };

    struct Point {
        double x = 0;
        double y = 0;
        Rgba color;

        bool operator==(const Point&) const = default;
    };
    using Points = std::vector<Point>;

    QString name;
    Points points;
};
