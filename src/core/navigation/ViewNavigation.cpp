/*
 * Turns pointer drags and wheel turns into new view parameters, and a pointer position into a line
 * of text about the voxel or column under it. The functions keep no state: they take the current
 * or starting values and return new ones, held to the ranges the caller passes. The 2D half rests
 * on textureCoordinate(), which panning and zooming use to hold a point of the slice under the
 * pointer, and which the readout follows with volumePosition() and voxelIndex() to reach a voxel.
 */
#include "ViewNavigation.h"

#include "PatientReadout.h"
#include "RayCastingParameters.h"
#include "RenderMethods.h"
#include "ViewingDirection.h"
#include "Volume.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

float clampTo(double value, ViewNavigation::Range range)
{
    return float(std::clamp(value, double(range.minimum), double(range.maximum)));
}

double notches(double angleDelta)
{
    return angleDelta / ViewNavigation::kAngleUnitsPerNotch;
}

// Linear along one edge of the quad, as the rasteriser interpolates it.
double along(double p, std::int32_t p0, std::int32_t p1, float c0, float c1)
{
    // p0 and p1 must differ; textureCoordinate() checks that first. From 100 to 300 with
    // coordinates 0 to 1, p = 150 gives 0.25, and a p beyond the ends is extrapolated.
    return double(c0) + (p - double(p0)) * (double(c1) - double(c0)) / (double(p1) - double(p0));
}

// The offsets that put `target` under `at`, starting from `view`'s offsets.
// The quad's texture coordinates move one for one with the offsets, so the
// difference at `at` is the correction.
SliceQuad::Input keepUnder(SliceQuad::Input view, QPointF target, QPointF at,
                           ViewNavigation::Range offsets)
{
    const std::optional<QPointF> now = ViewNavigation::textureCoordinate(view, at);
    if (!now)
        return view;
    // At the end of the offset range the clamp wins, and the target then no longer stays under the
    // pointer.
    view.offsetX = clampTo(double(view.offsetX) + (target.x() - now->x()), offsets);
    view.offsetY = clampTo(double(view.offsetY) + (target.y() - now->y()), offsets);
    return view;
}

QString axisName(int axis)
{
    return QString(QLatin1Char("xyz"[axis]));
}

// " at R 12.5 A −40.0 S 3.0 mm" for a volume in patient space; empty
// otherwise.
QString placeText(const Volume& volume, const std::array<int, 3>& v,
                  const ViewNavigation::ReadoutContext& context, int leaveOut = -1)
{
    if (!context.patient)
        return {};
    return QStringLiteral(" at ") +
           PatientReadout::position(*context.patient, volume.spacing(), v, leaveOut);
}

// " (−24.0 HU)" for a file of another format; empty otherwise.
QString sourceText(double value, const ViewNavigation::ReadoutContext& context)
{
    if (!context.source)
        return {};
    return QStringLiteral(" (") + PatientReadout::sourceValue(value, *context.source) +
           QLatin1Char(')');
}

QString voxelText(const Volume& volume, const std::array<int, 3>& v,
                  const ViewNavigation::ReadoutContext& context)
{
    const std::uint16_t value = volume.value(v[0], v[1], v[2]);
    return QStringLiteral("Voxel x %1, y %2, z %3%4: %5%6")
        .arg(v[0])
        .arg(v[1])
        .arg(v[2])
        .arg(placeText(volume, v, context))
        .arg(value)
        .arg(sourceText(value, context));
}

// The largest or the mean raw value of the column through `v` along `axis`.
QString columnText(const Volume& volume, std::array<int, 3> v, int axis, bool mean,
                   const ViewNavigation::ReadoutContext& context)
{
    const std::array<int, 3> extents = {volume.x(), volume.y(), volume.z()};
    // Taken before the loop below, which uses v[axis] as its counter and leaves it one past the
    // last voxel. From there on only the other two indexes of v are meaningful.
    const QString place = placeText(volume, v, context, axis);
    std::uint64_t sum = 0;
    std::uint16_t largest = 0;
    for (v[axis] = 0; v[axis] < extents[axis]; ++v[axis]) {
        const std::uint16_t value = volume.value(v[0], v[1], v[2]);
        sum += value;
        largest = std::max(largest, value);
    }
    QStringList names;
    for (int a = 0; a < 3; ++a)
        if (a != axis)
            names << axisName(a) + QLatin1Char(' ') + QString::number(v[a]);
    // The extent is at least 1 here, because voxelIndex() gives no voxel for an empty axis.
    const double average = double(sum) / extents[axis];
    const QString value = mean ? QStringLiteral("mean ") + QString::number(average, 'f', 1)
                               : QStringLiteral("max ") + QString::number(largest);
    // The source value is worked out from the column's mean itself, not from a mean of converted
    // values; the mapping is linear, so both come to the same.
    return QStringLiteral("Column %1%2 (along %3): %4%5")
        .arg(names.join(QStringLiteral(", ")), place, axisName(axis), value,
             sourceText(mean ? average : double(largest), context));
}

} // namespace

// --- pointer positions ------------------------------------------------------

QPointF ViewNavigation::devicePoint(QPointF logical, double ratio, std::uint32_t h)
{
    // Logical points count down from the top and device points up from the bottom. With ratio 2
    // and h = 600, a logical y of 100 becomes 400.
    return {logical.x() * ratio, double(h) - logical.y() * ratio};
}

QPointF ViewNavigation::devicePixelCentre(QPointF logical, double ratio, std::uint32_t h)
{
    // Row r from the top is row h − 1 − r from the bottom.
    const double column = std::floor(logical.x() * ratio);
    const double rowFromTop = std::floor(logical.y() * ratio);
    // Snapping to the centre makes every position inside one device pixel give the same answer.
    // With ratio 1 and h = 100, (10.3, 5.7) lies in column 10 and row 5 from the top, so the
    // result is (10.5, 94.5).
    return {column + 0.5, double(h) - 1 - rowFromTop + 0.5};
}

// --- 3D -----------------------------------------------------------------------

float ViewNavigation::wrap(float value, Range range)
{
    // Both ends are kept as they are, though they may be the same angle; the remainder below would
    // turn the maximum into the minimum.
    if (value >= range.minimum && value <= range.maximum)
        return value;
    const double width = double(range.maximum) - double(range.minimum);
    // With no width there is nothing to wrap around, and fmod of an infinite value is not a
    // number. Such values go to the nearest end, NaN to the minimum.
    if (!(width > 0) || !std::isfinite(value))
        return clampTo(std::isnan(value) ? double(range.minimum) : double(value), range);
    // In a range of −180 to 180, 190 leaves a remainder of 10 and becomes −170. fmod keeps the
    // sign of its first argument, so −190 leaves −10, which needs one width added to become 170.
    double r = std::fmod(double(value) - double(range.minimum), width);
    if (r < 0)
        r += width;
    return clampTo(double(range.minimum) + r, range);
}

ViewNavigation::Rotation ViewNavigation::rotateByDrag(Rotation start, QPointF drag, Range longitude,
                                                      Range latitude)
{
    // The longitude turns about the box's y axis after the latitude's tilt
    // about x (T · Rx · Ry): on screen that axis points up while cos(latitude)
    // is positive and down otherwise.
    const double tilt = double(start.latitude) * std::numbers::pi / 180;
    // Without the flip, a box tilted past upright would turn against the pointer: at latitude 120
    // the cosine is −0.5, so a drag to the right lowers the longitude.
    const double sense = std::cos(tilt) < 0 ? -1 : 1;
    Rotation r;
    // Both angles are worked out from start, so drag must be the whole movement since start was
    // taken, not the step since the last event.
    r.longitude =
        wrap(float(double(start.longitude) + sense * kDegreesPerPixel * drag.x()), longitude);
    r.latitude = wrap(float(double(start.latitude) + kDegreesPerPixel * drag.y()), latitude);
    return r;
}

ViewNavigation::Offset ViewNavigation::shift3D(Offset start, QPointF drag, std::uint32_t h,
                                               float fovy, Range range)
{
    if (h == 0)
        return start;
    // The frustum's height at the box's centre, over the drawable's height.
    const double halfAngle = double(fovy) * std::numbers::pi / 360;
    const double distance = -double(RayCastingParameters::kTranslateZ);
    // Makes the box's centre keep pace with the pointer at any field of view. At 90 degrees the
    // tangent is 1, so the visible height is twice the distance, shared among h pixels.
    const double unitsPerPixel = 2 * distance * std::tan(halfAngle) / double(h);
    Offset o;
    o.x = clampTo(double(start.x) + drag.x() * unitsPerPixel, range);
    // Drags count downward and the offset upward, hence the minus.
    o.y = clampTo(double(start.y) - drag.y() * unitsPerPixel, range);
    return o;
}

float ViewNavigation::zoom3D(float fovy, double angleDelta, Range range)
{
    // A positive turn narrows the field of view, which enlarges the picture.
    return clampTo(double(fovy) - notches(angleDelta) * kFieldOfViewStep, range);
}

// --- 2D -----------------------------------------------------------------------

std::optional<QPointF> ViewNavigation::textureCoordinate(const SliceQuad::Input& view,
                                                         QPointF point)
{
    const SliceQuad quad = SliceQuad::compute(view);
    const SliceQuad::Vertex& lowerLeft = quad.vertices[0];
    const SliceQuad::Vertex& lowerRight = quad.vertices[1];
    const SliceQuad::Vertex& upperLeft = quad.vertices[3];
    // A quad without width or height has no coordinate to give and would make along() divide by
    // zero.
    if (lowerRight.x <= lowerLeft.x || upperLeft.y <= lowerLeft.y)
        return std::nullopt;
    // s is read along the lower edge and t along the left one, which is enough for an upright
    // rectangle. The point has to be in device pixels counted from the bottom, as devicePoint()
    // returns them.
    const double s = along(point.x(), lowerLeft.x, lowerRight.x, lowerLeft.s, lowerRight.s);
    const double t = along(point.y(), lowerLeft.y, upperLeft.y, lowerLeft.t, upperLeft.t);
    if (!std::isfinite(s) || !std::isfinite(t))
        return std::nullopt;
    return QPointF(s, t);
}

SliceQuad::Input ViewNavigation::pan2D(const SliceQuad::Input& start, QPointF from, QPointF to,
                                       Range offsets)
{
    // The grabbed point is looked up in the starting view, so repeated calls during one drag must
    // pass the same start and from; rounding then does not add up.
    const std::optional<QPointF> grabbed = textureCoordinate(start, from);
    if (!grabbed)
        return start;
    return keepUnder(start, *grabbed, to, offsets);
}

float ViewNavigation::fitZoom2D(const SliceQuad::Input& view, Range zoom)
{
    SliceQuad::Input unit = view;
    unit.zoom = 1;
    unit.offsetX = unit.offsetY = 0;
    const SliceQuad quad = SliceQuad::compute(unit);
    if (view.w == 0 || view.h == 0 || quad.ex <= 0 || quad.ey <= 0 || !(quad.H > 0))
        return view.zoom;
    // The slice spans one texture unit each way: at zoom 1 that is ex / H
    // pixels across and ey / H up, and both grow with the zoom.
    const double across = double(quad.ex) / double(quad.H);
    const double up = double(quad.ey) / double(quad.H);
    // The tighter direction decides: a slice 400 pixels each way at zoom 1 in an 800 by 600 view
    // could grow 2 times across but 1.5 times up, so 1.5 is used, times the margin.
    return clampTo(std::min(kFitMargin * view.w / across, kFitMargin * view.h / up), zoom);
}

SliceQuad::Input ViewNavigation::zoom2D(const SliceQuad::Input& current, QPointF at,
                                        double angleDelta, Range zoom, Range offsets)
{
    // Read before the zoom changes; afterwards another point of the slice would be under the
    // pointer.
    const std::optional<QPointF> held = textureCoordinate(current, at);
    SliceQuad::Input zoomed = current;
    // Each notch multiplies, so a notch in and a notch out cancel as long as the range does not
    // cut either.
    zoomed.zoom =
        clampTo(double(current.zoom) * std::pow(kZoom2DFactor, notches(angleDelta)), zoom);
    if (!held)
        return zoomed;
    return keepUnder(zoomed, *held, at, offsets);
}

// --- the readout --------------------------------------------------------------

std::array<float, 3> ViewNavigation::volumePosition(QPointF st, float depth, std::int32_t direction)
{
    const ViewingDirection& d = ViewingDirection::of(direction);
    std::array<float, 3> p{};
    p[std::size_t(d.s)] = float(st.x());
    p[std::size_t(d.t)] = float(st.y());
    p[std::size_t(d.depth)] = depth;
    return p;
}

std::optional<std::array<int, 3>> ViewNavigation::voxelIndex(const std::array<float, 3>& p,
                                                             const std::array<int, 3>& extents)
{
    std::array<int, 3> v{};
    for (int a = 0; a < 3; ++a) {
        // Written as a negated test so that NaN, which fails both comparisons, is turned down with
        // the positions outside the volume.
        if (!(p[a] >= 0 && p[a] <= 1) || extents[a] < 1)
            return std::nullopt;
        const double cell = std::floor(double(p[a]) * extents[a]);
        // A position of exactly 1 is still inside: with 64 voxels the floor gives 64, which is
        // brought back to 63. A position of 0.5 gives 32.
        v[a] = std::min(int(cell), extents[a] - 1);
    }
    return v;
}

QString ViewNavigation::readout(const Volume& volume, const SliceQuad::Input& view,
                                std::int32_t method, float depth, QPointF point)
{
    // An empty context leaves out the patient position and the source value.
    return readout(volume, view, method, depth, point, ReadoutContext{});
}

QString ViewNavigation::readout(const Volume& volume, const SliceQuad::Input& view,
                                std::int32_t method, float depth, QPointF point,
                                const ReadoutContext& context)
{
    if (!volume.voxelBytes())
        return {};
    const std::optional<QPointF> st = textureCoordinate(view, point);
    if (!st)
        return {};
    using namespace RenderMethods;
    const bool projection =
        method == MaximumIntensity2D || method == AverageIntensity2D || method == Compositing2D;
    // A projection covers the whole axis; any depth inside it names the
    // column.
    const std::array<float, 3> p = volumePosition(context.orientation.volumeCoordinate(*st),
                                                  projection ? 0.5f : depth, view.direction);
    const std::optional<std::array<int, 3>> v = voxelIndex(p, {volume.x(), volume.y(), volume.z()});
    // The pointer is beside the slice or the depth is outside the volume, so there is nothing to
    // read.
    if (!v)
        return {};
    if (!projection)
        return voxelText(volume, *v, context);
    return columnText(volume, *v, ViewingDirection::of(view.direction).depth,
                      method == AverageIntensity2D, context);
}
