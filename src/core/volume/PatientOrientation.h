#pragma once

#include "AxisPermutation.h"
#include "PatientSpace.h"

#include <QString>
#include <array>
#include <cstddef>
#include <optional>

// The nearest of the 48 axis-aligned orientations (6 orders of the axes × 8
// flips) to a file's direction cosines, and what turning the file onto the
// patient's axes (LPS) by it makes of the file's extents, spacing and
// origin. Each file axis goes to the patient axis it is nearest to; when two
// file axes are nearest the same patient axis (a volume turned about 45°),
// the order of the three whose cosines are largest together is taken, so
// that every orthonormal direction has an answer, and it is the per-axis one
// whenever that is a permutation.
class PatientOrientation {
public:
    // Row-major; column c is file axis c as a unit vector in LPS (ITK's
    // GetDirection()).
    using Direction = std::array<double, 9>;

    // How far from orthonormal a direction may be and still be taken, in
    // each column's length and each pair's cosine: DICOM's cosines come
    // with a few decimals only.
    static constexpr double kTolerance = 1e-3;
    // An obliquity above this is worth a word in the status bar.
    static constexpr double kNotedObliqueDegrees = 1.0;

    // Why `direction` is no orientation to turn onto: a number that is not
    // finite, a column that is not of unit length, two columns that are not
    // perpendicular (within kTolerance); nothing when it is one.
    static std::optional<QString> problem(const Direction& direction);

    // The orientation nearest `direction`; std::invalid_argument when
    // problem() has a reason.
    static PatientOrientation nearest(const Direction& direction);

    // "oblique by 12°: shown in its nearest axes" above kNotedObliqueDegrees;
    // empty otherwise.
    static QString obliqueNote(double degrees);

    // Axis a of the turned volume is patient axis a (L, P, S).
    const AxisPermutation& permutation() const { return permutation_; }
    // The letters of the patient directions the file's axes point to:
    // "LPS", "RAS", "ASL".
    const QString& code() const { return code_; }
    // The largest angle between a file axis and the patient axis it goes
    // to, in degrees (0 for an axis-aligned file, up to about 54.7).
    double obliqueDegrees() const { return obliqueDegrees_; }

    // Where the turned volume lies, for a file whose voxel (0, 0, 0) is at
    // `fileOrigin` (LPS millimetres), with `fileSpacing` and `fileExtents`
    // along its own axes: the origin is the turned volume's first voxel,
    // the file's voxel at the far end of each flipped axis, placed with the
    // file's true direction.
    PatientSpace patientSpace(const std::array<double, 3>& fileOrigin,
                              const std::array<double, 3>& fileSpacing,
                              const AxisPermutation::Extents& fileExtents) const;

private:
    Direction direction_{};
    AxisPermutation permutation_;
    QString code_;
    double obliqueDegrees_ = 0.0;
};
