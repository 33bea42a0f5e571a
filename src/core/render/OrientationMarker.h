#pragma once

#include <QChar>
#include <array>

// The 3D view's orientation marker: three arrows toward the patient's
// right, anterior and superior, turned as the box on screen is. The turn is
// RayCastingPass's for a volume in patient space,
// Rx(latitude) · Ry(longitude) · Rz(orientation) · Rx(PatientView::kStandUpDegrees),
// applied to the box's LPS axes; the arrows are projected orthographically
// (the marker is a hint of direction, not a part of the scene).
struct OrientationMarker {
    struct Arrow {
        QChar letter;
        // The unit arrow on screen: x right, y up, depth toward the viewer.
        double x = 0;
        double y = 0;
        double depth = 0;
    };

    // The eye-from-box rotation, row-major, of the settings' angles
    // (degrees) with the stand-up turn of a volume in patient space.
    static std::array<double, 9> turn(float latitude, float longitude, float orientation);

    // R, A and S, the farthest first, so that drawing in order puts the
    // nearer arrows over the farther ones.
    static std::array<Arrow, 3> arrows(float latitude, float longitude, float orientation);
};
