/*
 * Turns a file's direction cosines into an axis permutation with flips, a letter code and an
 * obliquity, then places the turned volume in the patient. Throughout, matrix rows are patient
 * axes and columns are file axes. The permutation is built by patient axis, whereas the code's
 * letters follow the file axes. patientSpace() reads what nearest() has stored, so it needs an
 * object that came from there.
 */
#include "PatientOrientation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

using Direction = PatientOrientation::Direction;

double at(const Direction& d, int row, int column)
{
    return d[std::size_t(3 * row + column)];
}

double columnLength(const Direction& d, int c)
{
    return std::sqrt(at(d, 0, c) * at(d, 0, c) + at(d, 1, c) * at(d, 1, c) +
                     at(d, 2, c) * at(d, 2, c));
}

double dot(const Direction& d, int a, int b)
{
    return at(d, 0, a) * at(d, 0, b) + at(d, 1, a) * at(d, 1, b) + at(d, 2, a) * at(d, 2, b);
}

// The patient axis of each file axis whose cosines are largest together.
std::array<int, 3> bestAssignment(const Direction& d)
{
    // Must start sorted: next_permutation ends after the last order, so only from here are all six
    // tried.
    std::array<int, 3> order{0, 1, 2};
    std::array<int, 3> best = order;
    double bestScore = -1.0;
    // Scoring whole orders keeps two file axes from landing on one patient axis, which picking
    // each column's largest cosine alone could do.
    do {
        double score = 0.0;
        for (int a = 0; a < 3; ++a)
            score += std::fabs(at(d, order[std::size_t(a)], a));
        // Strictly larger: of equal ones (exactly 45°) the first order wins.
        if (score > bestScore) {
            bestScore = score;
            best = order;
        }
    } while (std::next_permutation(order.begin(), order.end()));
    return best;
}

} // namespace

std::optional<QString> PatientOrientation::problem(const Direction& direction)
{
    // Has to come first: a NaN compares false against the tolerance and would slip through both
    // checks below.
    if (!std::all_of(direction.begin(), direction.end(), [](double v) { return std::isfinite(v); }))
        return QStringLiteral("its direction cosines hold a number that is not finite");
    for (int c = 0; c < 3; ++c)
        if (const double length = columnLength(direction, c); std::fabs(length - 1.0) > kTolerance)
            return QStringLiteral("its axis %1 has a direction of length %2, not 1")
                .arg(c + 1)
                .arg(length, 0, 'g', 4);
    for (const auto& [a, b] : {std::pair(0, 1), std::pair(0, 2), std::pair(1, 2)})
        if (const double cosine = dot(direction, a, b); std::fabs(cosine) > kTolerance)
            return QStringLiteral("its axes %1 and %2 are not perpendicular (cosine %3)")
                .arg(a + 1)
                .arg(b + 1)
                .arg(cosine, 0, 'g', 4);
    return std::nullopt;
}

PatientOrientation PatientOrientation::nearest(const Direction& direction)
{
    if (const std::optional<QString> why = problem(direction))
        throw std::invalid_argument("PatientOrientation: " + why->toStdString());
    static const char* const kLetters[3][2] = {{"L", "R"}, {"P", "A"}, {"S", "I"}};
    PatientOrientation o;
    o.direction_ = direction;
    const std::array<int, 3> patientAxis = bestAssignment(direction);
    std::array<int, 3> fileAxis{};
    std::array<bool, 3> flipped{};
    for (int a = 0; a < 3; ++a) {
        const int p = patientAxis[std::size_t(a)];
        const double cosine = at(direction, p, a);
        const bool negative = cosine < 0.0;
        // Inverts the assignment, which is indexed by file axis: patientAxis {1, 2, 0} becomes
        // fileAxis {2, 0, 1}.
        fileAxis[std::size_t(p)] = a;
        flipped[std::size_t(p)] = negative;
        o.code_ += QLatin1String(kLetters[p][negative ? 1 : 0]);
        // Dividing by the length takes out the deviation the tolerance admits, and the cap keeps
        // rounding above 1 from making acos return NaN.
        const double c = std::min(1.0, std::fabs(cosine) / columnLength(direction, a));
        o.obliqueDegrees_ = std::max(o.obliqueDegrees_, std::acos(c) * 180.0 / std::numbers::pi);
    }
    o.permutation_ = AxisPermutation(fileAxis, flipped);
    return o;
}

QString PatientOrientation::obliqueNote(double degrees)
{
    // Negated so that a NaN also gives the empty note.
    if (!(degrees > kNotedObliqueDegrees))
        return QString();
    return QStringLiteral("oblique by %1°: shown in its nearest axes").arg(std::lround(degrees));
}

PatientSpace PatientOrientation::patientSpace(const std::array<double, 3>& fileOrigin,
                                              const std::array<double, 3>& fileSpacing,
                                              const AxisPermutation::Extents& fileExtents) const
{
    const AxisPermutation::Extents first = permutation_.fileIndex({0, 0, 0}, fileExtents);
    PatientSpace space;
    space.origin = fileOrigin;
    // Walks from the file's origin to that voxel along the true directions: a flipped axis of 10
    // voxels, 2 mm apart with cosine -1, adds 9 · 2 · -1 = -18 mm.
    for (int row = 0; row < 3; ++row)
        for (int a = 0; a < 3; ++a)
            space.origin[std::size_t(row)] += at(direction_, row, a) * fileSpacing[std::size_t(a)] *
                                              double(first[std::size_t(a)]);
    space.fileOrientation = code_;
    space.fileDirection = direction_;
    space.obliqueDegrees = obliqueDegrees_;
    return space;
}
