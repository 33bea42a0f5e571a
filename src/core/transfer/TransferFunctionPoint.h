#pragma once

#include "PointCoordinate.h"
#include "Rgba.h"

#include <cstdint>

// A control point of a transfer function, in the pixel space of its editor:
// "x" from 0 (left edge) to the width, "y" from 0 (bottom, transparent) to the
// height (top, opaque), and its colour. A mutable record: the transfer
// function edits points in place.
struct TransferFunctionPoint {
    PointCoordinate x;
    PointCoordinate y;
    Rgba color;

    // The readings of hit testing, drawing and the neighbour tests.
    std::int32_t intX() const { return x.toInt32(); }
    std::int32_t intY() const { return y.toInt32(); }
    // The readings of evaluation (gradient stops and opacity).
    float floatX() const { return x.toFloat(); }
    float floatY() const { return y.toFloat(); }

    bool operator==(const TransferFunctionPoint&) const = default;
};
