/*
 * Reduces the slices of a volume to a list of distances along one normal, checks the steps of that
 * list, and gives back the spacing and the first slice's placement. ofSeries sorts the caller's
 * headers in place before it measures them; ofFrames keeps the file's order and accepts distances
 * that rise or fall. Both hand the list to spacingOf, which throws on a step it cannot accept or
 * returns the mean step. Where no slice has a position, the spacing comes from other header values
 * or stays 1, and a note records that.
 */
#include "DicomGeometry.h"

#include "IntensityMapping.h"
#include "VolumeImportError.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using Point = DicomHeader::Point;
using Orientation = DicomHeader::Orientation;

// A number to `places` decimals at most, without trailing zeros: "2.5",
// "−99.48", "0".
QString decimal(double value, int places)
{
    QString text = QString::number(value, 'f', places);
    // Zeros are cut only behind a decimal point, so a whole number such as 100 keeps its own.
    // "2.500" becomes "2.5"; "3.000" is cut to "3." and then loses the point too.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A small negative value rounds to zero but keeps its sign: -0.0001 to three places is
    // "-0.000", cut to "-0" above. This has to come before the minus sign is replaced, or the
    // comparison would no longer match.
    if (text == QLatin1String("-0"))
        return QStringLiteral("0");
    if (text.startsWith(QLatin1Char('-')))
        text.replace(0, 1, QChar(0x2212));
    return text;
}

// Millimetres as the messages give them: to the micrometre.
QString mm(double value)
{
    return decimal(value, 3) + QStringLiteral(" mm");
}

// Four decimals are enough to show a difference that sameOrientation refuses, since its tolerance
// is 0.001.
QString orientationText(const std::optional<Orientation>& o)
{
    if (!o)
        return QStringLiteral("none given");
    QStringList parts;
    for (const double c : *o)
        parts << decimal(c, 4);
    return QStringLiteral("(%1)").arg(parts.join(QStringLiteral(", ")));
}

// Compares cosine by cosine. Two missing orientations count as the same, so a series without any
// still passes; a missing one beside a given one counts as different.
bool sameOrientation(const std::optional<Orientation>& a, const std::optional<Orientation>& b)
{
    if (!a || !b)
        return !a && !b;
    for (std::size_t i = 0; i < 6; ++i)
        if (std::fabs((*a)[i] - (*b)[i]) > DicomGeometry::kOrientationTolerance)
            return false;
    return true;
}

// The slices' normal: row direction × column direction; z where no
// orientation is given.
Point normalOf(const std::optional<Orientation>& o)
{
    if (!o)
        return {0, 0, 1};
    const Orientation& c = *o;
    // The cross product, not brought to unit length. Rows along x and columns along y,
    // (1,0,0,0,1,0), give (0,0,1).
    return {c[1] * c[5] - c[2] * c[4], c[2] * c[3] - c[0] * c[5], c[0] * c[4] - c[1] * c[3]};
}

// The signed distance of a point from the origin along the normal: with (0,0,1) it is simply the
// point's z.
double along(const Point& normal, const Point& p)
{
    return normal[0] * p[0] + normal[1] * p[1] + normal[2] * p[2];
}

// The placement of a volume whose first slice is at `first` and whose
// slices step along `normal` the way `sign` says. The normal of cosines
// given to a few decimals is a little off unit length: made unit here.
FilePlacement placementOf(const Orientation& o, const Point& normal, double sign,
                          const Point& first)
{
    const double length =
        std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (length > 0)
        sign /= length;
    FilePlacement p;
    p.origin = first;
    // The direction is filled row by row, but its columns are the axes: the row cosines, the
    // column cosines, then the normal turned the way the slices step.
    for (std::size_t row = 0; row < 3; ++row) {
        p.direction[3 * row] = o[row];
        p.direction[3 * row + 1] = o[3 + row];
        p.direction[3 * row + 2] = sign * normal[row];
    }
    return p;
}

// Looks at the two ends only: {10, 5, 0} gives -1, a single distance gives 1. The steps between
// are left to spacingOf.
double stepSign(const std::vector<double>& d)
{
    return d.back() >= d.front() ? 1.0 : -1.0;
}

[[noreturn]] void refuse(const QString& what)
{
    throw VolumeImportError::unsupported(what);
}

// The words of the messages, for the slices of a series (files) or the
// frames of a file.
struct Words {
    // Both functions take indexes counted from 0 into the list of distances; the frame versions
    // add 1 for the reader.
    std::function<QString(std::size_t)> at;                // "file x.dcm", "frame 4"
    std::function<QString(std::size_t, std::size_t)> pair; // "x.dcm and y.dcm", "frames 3 and 4"
    QString positions;                                     // "positions", "the frames' positions"
};

// Checks the steps between positions `d` (in the volume's order, either
// direction) and returns the spacing.
double spacingOf(const std::vector<double>& d, const Words& words)
{
    // Needs two distances at least, as everything below rests on the steps between them. The sign
    // turns a falling list into positive steps, so a frame out of order shows as a negative one.
    const double sign = d.back() >= d.front() ? 1.0 : -1.0;
    std::vector<double> steps;
    for (std::size_t i = 1; i < d.size(); ++i)
        steps.push_back((d[i] - d[i - 1]) * sign);
    std::vector<double> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    // With an even number of steps this is the lower of the middle two. Steps of 2.5 and 5 give
    // 2.5, so the 5 reads as one missing slice; the upper one would make the 2.5 look irregular.
    const double median = sorted[(sorted.size() - 1) / 2];
    // Steps within 5 % of the median, or within 0.0001 where that is larger, count as no step at
    // all. The loop below refuses those and anything further below zero, so the steps that get
    // past it are all positive. The median is one of them, which makes it fit to divide by.
    const double same = std::max(1e-4, 0.05 * median);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] < -same)
            refuse(QStringLiteral("the frames are not in the order of their positions: %1 at %2 "
                                  "comes after %3 at %4")
                       .arg(words.at(i + 1), mm(d[i + 1]), words.at(i), mm(d[i])));
        if (std::fabs(steps[i]) <= same)
            refuse(QStringLiteral("%1 are at the same position, %2")
                       .arg(words.pair(i, i + 1), mm(d[i])));
    }
    const double typical = median;
    std::size_t missing = 0;
    std::size_t firstGap = steps.size();
    std::size_t gapSize = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // At a typical step of 2.5 this passes steps from about 2.0 to 3.0.
        if (std::fabs(steps[i] - typical) <= DicomGeometry::kStepTolerance * typical)
            continue;
        // A gap must be near a whole multiple of the typical step, and the tolerance does not grow
        // with the multiple. At 2.5, a step of 7.6 gives k = 3 and is 0.1 off 7.5: two slices are
        // missing. A step of 4 gives k = 2 but is 1 off 5, and 3.5 gives k = 1: both are
        // irregular.
        const double k = std::round(steps[i] / typical);
        if (k < 2 || std::fabs(steps[i] - k * typical) > DicomGeometry::kStepTolerance * typical)
            refuse(QStringLiteral("the slice spacing is irregular: slices are %1 apart, but %2 "
                                  "from %3 to %4 at %5")
                       .arg(mm(typical), mm(steps[i]), mm(d[i]), mm(d[i + 1]), words.at(i + 1)));
        // Only the first gap is described, but the slices of later gaps are counted too, so that
        // the total in the message is that of the whole volume.
        if (firstGap == steps.size()) {
            firstGap = i;
            gapSize = std::size_t(k) - 1;
        }
        missing += std::size_t(k) - 1;
    }
    if (missing > 0) {
        const std::size_t total = d.size() + missing;
        // Distances 0, 2.5, 7.5, 10 have their gap at step 1, so first is 3 and total is 4 + 1:
        // "slice 3 of 5 is missing". Slices lost at either end leave no gap and cannot be noticed
        // here.
        const std::size_t first = firstGap + 2; // 1-based, after the slice before the gap
        const QString which =
            gapSize == 1 ? QStringLiteral("slice %1 of %2 is missing").arg(first).arg(total)
                         : QStringLiteral("slices %1 to %2 of %3 are missing")
                               .arg(first)
                               .arg(first + gapSize - 1)
                               .arg(total);
        refuse(QStringLiteral("%1: %2 jump from %3 to %4 at %5")
                   .arg(which, words.positions, mm(d[firstGap]), mm(d[firstGap + 1]),
                        words.at(firstGap + 1)));
    }
    // The mean over the full extent, not the median, so that the last slice lands where its header
    // puts it and rounding in single positions evens out: 0, 2.49, 5.01, 7.5 give 2.5.
    return std::fabs(d.back() - d.front()) / double(d.size() - 1);
}

// The spacing of slices that give no position: SpacingBetweenSlices,
// SliceThickness, or 1, with a note.
double unplacedSpacing(const DicomHeader& h, const QString& why, QStringList* notes)
{
    // A spacing of zero or less is treated like an absent one and falls through to the next
    // source.
    if (h.spacingBetweenSlices && *h.spacingBetweenSlices > 0) {
        *notes << QStringLiteral("z spacing %1 from SpacingBetweenSlices: %2")
                      .arg(IntensityMapping::formatValue(*h.spacingBetweenSlices), why);
        return *h.spacingBetweenSlices;
    }
    if (h.sliceThickness && *h.sliceThickness > 0) {
        *notes << QStringLiteral("z spacing %1 from SliceThickness: %2")
                      .arg(IntensityMapping::formatValue(*h.sliceThickness), why);
        return *h.sliceThickness;
    }
    *notes << QStringLiteral("z spacing 1: %1, and no slice spacing").arg(why);
    return 1;
}

} // namespace

DicomGeometry DicomGeometry::ofSeries(std::vector<DicomHeader>& slices)
{
    DicomGeometry g;
    const std::size_t placed = std::size_t(std::count_if(
        slices.begin(), slices.end(), [](const DicomHeader& h) { return h.position.has_value(); }));
    const auto byInstance = [](const DicomHeader& a, const DicomHeader& b) {
        // A slice without an instance number sorts after the numbered ones, and the name settles
        // ties, so the order does not depend on how the files were listed.
        const int ia = a.instance.value_or(std::numeric_limits<int>::max());
        const int ib = b.instance.value_or(std::numeric_limits<int>::max());
        return ia != ib ? ia < ib : a.name() < b.name();
    };
    if (placed == 0) {
        std::stable_sort(slices.begin(), slices.end(), byInstance);
        g.placed = false;
        g.zSpacing = unplacedSpacing(slices.front(),
                                     QStringLiteral("the files give no slice positions"), &g.notes);
        return g;
    }
    if (placed < slices.size()) {
        const auto lost = std::find_if(slices.begin(), slices.end(),
                                       [](const DicomHeader& h) { return !h.position; });
        refuse(QStringLiteral("%1 of %2 files of the series have no ImagePositionPatient, such "
                              "as %3")
                   .arg(slices.size() - placed)
                   .arg(slices.size())
                   .arg(lost->name()));
    }
    // Each slice is compared with the first and not with its neighbour, so small differences
    // cannot add up along the series.
    for (const DicomHeader& h : slices)
        if (!sameOrientation(h.orientation, slices.front().orientation))
            refuse(QStringLiteral("the series' slices lie in different orientations: %1 at %2, "
                                  "%3 at %4")
                       .arg(slices.front().name(), orientationText(slices.front().orientation),
                            h.name(), orientationText(h.orientation)));
    // Taken before the sort, which may put another slice in front. The check above makes the
    // orientations agree, so the choice of slice does not matter.
    const Point normal = normalOf(slices.front().orientation);
    std::stable_sort(slices.begin(), slices.end(), [&](const DicomHeader& a, const DicomHeader& b) {
        const double da = along(normal, *a.position);
        const double db = along(normal, *b.position);
        return da != db ? da < db : byInstance(a, b);
    });
    // Built after the sort, so that d[i] belongs to slices[i]; the messages look up file names by
    // the same index.
    std::vector<double> d;
    for (const DicomHeader& h : slices)
        d.push_back(along(normal, *h.position));
    const Words words{
        [&](std::size_t i) { return QStringLiteral("file %1").arg(slices[i].name()); },
        [&](std::size_t i, std::size_t j) {
            return QStringLiteral("%1 and %2").arg(slices[i].name(), slices[j].name());
        },
        QStringLiteral("positions")};
    g.zSpacing = spacingOf(d, words);
    // The sort made the distances rise, so the slices step along the normal itself and the sign is
    // 1. Without an orientation the spacing still holds, measured along z, but there is no
    // placement.
    if (slices.front().orientation)
        g.placement =
            placementOf(*slices.front().orientation, normal, 1.0, *slices.front().position);
    return g;
}

DicomGeometry DicomGeometry::ofFrames(const DicomHeader& file)
{
    DicomGeometry g;
    const Words words{[](std::size_t i) { return QStringLiteral("frame %1").arg(i + 1); },
                      [](std::size_t i, std::size_t j) {
                          return QStringLiteral("frames %1 and %2").arg(i + 1).arg(j + 1);
                      },
                      QStringLiteral("the frames' positions")};
    // The sources are tried in order: grid offsets, then positions per frame. The list stays empty
    // when neither is given, which leads to the fallbacks at the end.
    std::vector<double> d;
    if (!file.gridFrameOffsets.empty()) {
        if (file.gridFrameOffsets.size() != file.frames)
            refuse(QStringLiteral("GridFrameOffsetVector holds %1 offsets for %2 frames")
                       .arg(file.gridFrameOffsets.size())
                       .arg(file.frames));
        // The offsets already are distances along the normal and need no projection.
        d = file.gridFrameOffsets;
        // The first frame is at ImagePositionPatient whether the offsets
        // start from 0 or from its place along the normal.
        if (file.orientation && file.position && !d.empty())
            g.placement = placementOf(*file.orientation, normalOf(file.orientation), stepSign(d),
                                      *file.position);
    } else if (!file.framePositions.empty()) {
        const auto& positions = file.framePositions;
        if (positions.size() != file.frames)
            refuse(QStringLiteral("the per-frame functional groups hold %1 items for %2 frames")
                       .arg(positions.size())
                       .arg(file.frames));
        // Positions are needed for all frames or for none; with none the list stays empty and the
        // file is treated as one without positions.
        const std::size_t placed = std::size_t(std::count_if(
            positions.begin(), positions.end(), [](const auto& p) { return p.has_value(); }));
        if (placed > 0 && placed < positions.size()) {
            const auto lost =
                std::find_if(positions.begin(), positions.end(), [](const auto& p) { return !p; });
            refuse(QStringLiteral("%1 of %2 frames have no position, such as frame %3")
                       .arg(positions.size() - placed)
                       .arg(positions.size())
                       .arg(lost - positions.begin() + 1));
        }
        if (placed > 0) {
            const auto& orientations = file.frameOrientations;
            for (std::size_t i = 1; i < orientations.size(); ++i)
                if (!sameOrientation(orientations[i], orientations[0]))
                    refuse(QStringLiteral("frames 1 and %1 lie in different orientations: %2, %3")
                               .arg(i + 1)
                               .arg(orientationText(orientations[0]),
                                    orientationText(orientations[i])));
            const Point normal = normalOf(orientations[0]);
            for (const auto& p : positions)
                d.push_back(along(normal, *p));
            if (orientations[0])
                g.placement = placementOf(*orientations[0], normal, stepSign(d), *positions[0]);
        }
    }
    if (!d.empty()) {
        g.zSpacing = spacingOf(d, words);
        return g;
    }
    // Asked before the slice thickness is looked at, since a cine may carry one that says nothing
    // about the distance between its frames. The spacing keeps its default of 1.
    if (file.frameTimeIncrements()) {
        const QString time = file.frameTime
                                 ? QStringLiteral(", %1 ms apart")
                                       .arg(IntensityMapping::formatValue(*file.frameTime))
                                 : QString();
        g.notes << QStringLiteral("z spacing 1: the %1 frames are time points%2, not slices")
                       .arg(file.frames)
                       .arg(time);
        return g;
    }
    g.zSpacing =
        unplacedSpacing(file, QStringLiteral("the file gives its frames no positions"), &g.notes);
    return g;
}
