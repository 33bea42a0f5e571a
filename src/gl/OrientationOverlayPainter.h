#pragma once

#include "PatientView.h"

#include <QImage>
#include <QSize>

class QPainter;
struct SettingsSet;

// Paints what tells the patient's sides over a frame of a volume in patient
// space: in 2D the patient directions at the four edges (EdgeLetters), in
// 3D a triad of arrows toward the patient's right, anterior and superior in
// the lower left corner (OrientationMarker). Nothing for a volume in index
// order. The letters are drawn as strokes rather than text, so that they
// look the same on screen, in an export and from the command line, which
// has no fonts; white with a dark rim, readable over any colour map. Sizes
// follow the smaller side of the picture.
class OrientationOverlayPainter {
public:
    struct Shown {
        bool edgeLetters = true;
        bool marker = true;
    };

    // Paints over `size` pixels (of the painter's device) for the frame of
    // `settings` (its mode, direction and angles).
    static void paint(QPainter& painter, QSize size, const SettingsSet& settings,
                      const PatientView& view, Shown shown);

    // `frame` with the overlay painted on it: the exported image.
    static QImage painted(QImage frame, const SettingsSet& settings, const PatientView& view,
                          Shown shown);

private:
    static void paintEdgeLetters(QPainter& painter, QSize size, const SettingsSet& settings,
                                 const PatientView& view);
    static void paintMarker(QPainter& painter, QSize size, const SettingsSet& settings);
};
