#pragma once

#include "PatientView.h"

#include <QString>
#include <cstdint>

// The patient directions toward which the four edges of a 2D view lie, for
// a volume in patient space (LPS axes): "R" at the left edge means the
// patient's right is that way. Follows SliceOrientation, so the letters and
// the image always agree.
struct EdgeLetters {
    QString left;
    QString right;
    QString top;
    QString bottom;

    // Empty letters for a view not in patient space.
    static EdgeLetters of(std::int32_t direction, const PatientView& view);

    // The letter of the patient direction along volume axis `axis` (0 x,
    // 1 y, 2 z) of an LPS volume, toward its high side or its low side.
    static QString letter(int axis, bool towardHighSide);

    bool operator==(const EdgeLetters&) const = default;
};
