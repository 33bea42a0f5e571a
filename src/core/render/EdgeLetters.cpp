/*
 * Labels the edges of a 2D view from the direction's two image axes, swapping the letters of an
 * axis that SliceOrientation flips.
 */
#include "EdgeLetters.h"

#include "SliceOrientation.h"
#include "ViewingDirection.h"

QString EdgeLetters::letter(int axis, bool towardHighSide)
{
    const char* high = "LPS";
    const char* low = "RAI";
    return QString(QLatin1Char((towardHighSide ? high : low)[axis]));
}

EdgeLetters EdgeLetters::of(std::int32_t direction, const PatientView& view)
{
    if (!view.inPatientSpace)
        return {};
    const ViewingDirection& d = ViewingDirection::of(direction);
    const SliceOrientation o = SliceOrientation::of(direction, view);
    EdgeLetters e;
    // Direction 0 unflipped has x across, so right reads L and left R.
    e.right = letter(d.s, !o.flipAcross);
    e.left = letter(d.s, o.flipAcross);
    e.top = letter(d.t, !o.flipUp);
    e.bottom = letter(d.t, o.flipUp);
    return e;
}
