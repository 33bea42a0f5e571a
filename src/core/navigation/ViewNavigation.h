#pragma once

#include "PatientSpace.h"
#include "SliceOrientation.h"
#include "SliceQuad.h"
#include "SourceIntensities.h"

#include <QPointF>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class Volume;

// The arithmetic of moving through the render view with the pointer: turning
// and shifting the 3D view by a drag, zooming it by the wheel, panning and
// zooming the 2D image so that what lies under the pointer stays there, and
// the readout of the voxels under the pointer. Pure functions; the event
// handling lives in the widget layer.
//
// Points "in device pixels" are GL window coordinates: device pixels with
// the origin at the bottom left, pixel (i, j) covering [i, i + 1) × [j, j + 1).
struct ViewNavigation {
    struct Range {
        float minimum = 0;
        float maximum = 0;
    };

    struct Rotation {
        float longitude = 0;
        float latitude = 0;
    };

    struct Offset {
        float x = 0;
        float y = 0;
    };

    // Half a degree per logical pixel: a drag across a typical view turns the
    // volume by a half to a full turn.
    static constexpr double kDegreesPerPixel = 0.5;
    // Wheel steps: one notch is 120 angle units; high-resolution wheels send
    // fractions of it and get the same fraction of a step.
    static constexpr double kAngleUnitsPerNotch = 120;
    static constexpr double kFieldOfViewStep = 2.5; // degrees per notch
    static constexpr double kZoom2DFactor = 1.1;    // per notch

    // --- pointer positions --------------------------------------------------

    // A pointer position in Qt's widget coordinates (logical pixels, origin
    // at the top left) as a point in device pixels of a drawable `h` high.
    static QPointF devicePoint(QPointF logical, double ratio, std::uint32_t h);
    // The centre of the device pixel under the pointer: where the fragment
    // that shows it was sampled.
    static QPointF devicePixelCentre(QPointF logical, double ratio, std::uint32_t h);

    // --- 3D -----------------------------------------------------------------

    // `value` brought into the range by whole turns of its width; a value
    // inside the range (ends included) is kept as it is.
    static float wrap(float value, Range range);

    // The rotation after a drag of `drag` logical pixels (Qt's y down) that
    // began at `start`. The side of the volume facing the viewer follows the
    // pointer: right turns the longitude up, down the latitude up. When the
    // volume is upside down (|latitude| > 90 at the start) the longitude axis
    // points down the screen, so the horizontal sense flips. Both wrap.
    static Rotation rotateByDrag(Rotation start, QPointF drag, Range longitude, Range latitude);

    // The translation after a drag of `drag` device pixels (Qt's y down) that
    // began at `start`, for a drawable `h` device pixels high and a vertical
    // field of view `fovy` degrees: the plane of the box's centre moves with
    // the pointer. Clamped to the range; unchanged for an empty drawable.
    static Offset shift3D(Offset start, QPointF drag, std::uint32_t h, float fovy, Range range);

    // The field of view after `angleDelta` wheel units (positive away from
    // the user, which zooms in: a smaller angle), clamped to the range.
    static float zoom3D(float fovy, double angleDelta, Range range);

    // --- 2D -----------------------------------------------------------------

    // The texture coordinates (s, t) that the slice pass's quad puts at a
    // point in device pixels, outside [0, 1] beyond the volume; nullopt when
    // the quad covers no pixels (an empty drawable or no volume).
    static std::optional<QPointF> textureCoordinate(const SliceQuad::Input& view, QPointF point);

    // The view after dragging from `from` to `to` (device pixels) starting
    // with `start`: the offsets move the texture position that was under
    // `from` to `to`, as far as their range allows (one range for both: the
    // panel gives the two offsets the same).
    static SliceQuad::Input pan2D(const SliceQuad::Input& start, QPointF from, QPointF to,
                                  Range offsets);

    // The view after `angleDelta` wheel units at `at` (device pixels): the
    // zoom changes by kZoom2DFactor per notch (away from the user magnifies),
    // clamped to its range, and the offsets keep the texture position under
    // `at`, as far as their range allows.
    static SliceQuad::Input zoom2D(const SliceQuad::Input& current, QPointF at, double angleDelta,
                                   Range zoom, Range offsets);

    // The zoom at which the whole slice (or projection) shows, centred with
    // zero offsets, as large as fits with a border: one side takes
    // kFitMargin of the drawable's. Clamped to the range; the input's zoom
    // for an empty drawable.
    static constexpr double kFitMargin = 0.95;
    static float fitZoom2D(const SliceQuad::Input& view, Range zoom);

    // --- the readout --------------------------------------------------------

    // The position in the unit volume cube that image position `st` at
    // `depth` along the viewing axis stands for, on the axes that
    // ViewingDirection gives directionPopUp's index.
    static std::array<float, 3> volumePosition(QPointF st, float depth, std::int32_t direction);

    // The voxel whose cell holds a position of the unit cube, for a volume of
    // the given extents: floor(p · extent), with 1 in the last voxel; nullopt
    // outside [0, 1] on any axis.
    static std::optional<std::array<int, 3>> voxelIndex(const std::array<float, 3>& p,
                                                        const std::array<int, 3>& extents);

    // What the readout knows beyond the volume: how the image lies on
    // screen, and, when known, where the volume lies in the patient and
    // what its values were in the file. Non-owning; nullptr when unknown.
    struct ReadoutContext {
        SliceOrientation orientation;
        const PatientSpace* patient = nullptr;
        const SourceIntensities* source = nullptr;
    };

    // What the status bar shows for the pointer at `point` (device pixels)
    // over the 2D image of `volume`: "Voxel x 12, y 40, z 7: 1234" for the
    // slice at `depth`, "Column x 12, z 7 (along y): max 2047" for maximum
    // intensity and compositing, "…: mean 512.3" for the average. Methods are
    // method2DPopUp's indexes; any other index reads as the slice, as the
    // pass draws it. With a patient space the voxel's (or the column's)
    // place follows in RAS millimetres, "Voxel x 12, y 40, z 7 at R 12.5
    // A −40.0 S 3.0 mm: 1234", and with source intensities the value in the
    // file's units, "1234 (−24.0 HU)" (see PatientReadout). Empty outside
    // the volume, or when the volume holds no voxels any more.
    static QString readout(const Volume& volume, const SliceQuad::Input& view, std::int32_t method,
                           float depth, QPointF point, const ReadoutContext& context);
    // The readout of a volume in index order, of no file of another format.
    static QString readout(const Volume& volume, const SliceQuad::Input& view, std::int32_t method,
                           float depth, QPointF point);
};
