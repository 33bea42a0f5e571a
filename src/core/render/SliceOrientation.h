#pragma once

#include "PatientView.h"

#include <QPointF>
#include <QString>
#include <array>
#include <cstdint>

// How the 2D image of a viewing direction (ViewingDirection's table) lies on
// the screen: whether the image's s (across) and t (up) run against the
// volume axes the table gives them, and the side of the depth axis the
// viewer is on. Volumes in index order keep the table as it is; a volume in
// patient space (LPS axes) is flipped into the views clinicians read:
//
//   direction  radiological                 neurological
//   0          coronal from the front       coronal from behind (s flipped)
//   1          axial from the feet (t)      axial from above (s and t)
//   2          sagittal from the left       sagittal from the left
//
// A flip of one image axis mirrors the picture, which is the volume seen
// from the other side: the viewer changes sides exactly when one of s and t
// is flipped, so the view stays right-handed and compositing runs from the
// viewer.
struct SliceOrientation {
    bool flipAcross = false;
    bool flipUp = false;
    bool fromHighSide = false;

    // A direction outside the table orients as ViewingDirection::kFallback,
    // as it samples.
    static SliceOrientation of(std::int32_t direction, const PatientView& view);

    // The volume's (s, t) that image coordinates (the slice quad's texture
    // coordinates) stand for: each flipped coordinate c becomes 1 − c.
    QPointF volumeCoordinate(QPointF image) const;

    // The direction pop-up's titles for a volume in patient space, by
    // directionPopUp index (the indexes keep their meaning, so a document
    // shows the same plane).
    static std::array<QString, 3> patientTitles(PatientView::Convention convention);
};
