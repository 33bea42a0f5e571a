/*
 * Combines the viewing direction's table entry with the convention's flips, and derives the
 * viewer's side from both. The flips then map image coordinates to volume coordinates.
 */
#include "SliceOrientation.h"

#include "ViewingDirection.h"

namespace {

struct Flips {
    bool across;
    bool up;
};

// By direction: radiological, then neurological. The table's directions
// already show the coronal and sagittal planes radiologically; its axial
// plane is seen from above with posterior up.
constexpr std::array<std::array<Flips, 2>, ViewingDirection::kCount> kPatientFlips = {{
    {{{false, false}, {true, false}}},
    {{{false, true}, {true, true}}},
    {{{false, false}, {false, false}}},
}};

} // namespace

SliceOrientation SliceOrientation::of(std::int32_t direction, const PatientView& view)
{
    // The flip table is indexed directly, so a direction outside it must be replaced first: 7
    // becomes 1.
    const int index =
        ViewingDirection::inTable(direction) ? direction : ViewingDirection::kFallback;
    SliceOrientation o;
    o.fromHighSide = ViewingDirection::of(direction).fromHighSide;
    if (!view.inPatientSpace)
        return o;
    const bool neurological = view.convention == PatientView::Convention::Neurological;
    const Flips f = kPatientFlips[std::size_t(index)][neurological ? 1 : 0];
    o.flipAcross = f.across;
    o.flipUp = f.up;
    // One flip changes the viewer's side, two cancel out. Direction 1 starts on the high side: the
    // radiological flip of t alone moves the viewer below, the neurological pair leaves them
    // above.
    o.fromHighSide = o.fromHighSide != (f.across != f.up);
    return o;
}

QPointF SliceOrientation::volumeCoordinate(QPointF image) const
{
    // A flipped 0.25 becomes 0.75; flipping again restores it.
    return {flipAcross ? 1.0 - image.x() : image.x(), flipUp ? 1.0 - image.y() : image.y()};
}

std::array<QString, 3> SliceOrientation::patientTitles(PatientView::Convention convention)
{
    const bool neurological = convention == PatientView::Convention::Neurological;
    // The order must match the rows of kPatientFlips.
    return {neurological ? QStringLiteral("Coronal from behind")
                         : QStringLiteral("Coronal from the front"),
            neurological ? QStringLiteral("Axial from above") : QStringLiteral("Axial from below"),
            QStringLiteral("Sagittal from the left")};
}
