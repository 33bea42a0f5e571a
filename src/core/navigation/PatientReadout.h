#pragma once

#include "PatientSpace.h"
#include "SourceIntensities.h"

#include <QString>
#include <array>

// The parts of the pointer's readout that speak the patient's and the
// file's terms: where a voxel lies in millimetres, and what a 12-bit value
// was in the file.
struct PatientReadout {
    // The centre of voxel `voxel` (indexes of the volume as shown) in RAS
    // millimetres, each axis as its letter and a signed magnitude with one
    // decimal: "R 12.5 A −40.0 S 3.0 mm". RAS rather than the volume's own
    // LPS because it is what clinicians read off their viewers: R, A and S
    // grow toward the patient's right, anterior and superior. The axis
    // `leaveOut` (0 to 2) is left out, for a column along it; any other
    // value keeps all three.
    static QString position(const PatientSpace& patient, const std::array<float, 3>& spacing,
                            const std::array<int, 3>& voxel, int leaveOut = -1);

    // The value in the file's own units that a 12-bit value `value`
    // (0…4095, or a mean between) stands for: the source range mapped back
    // linearly. "−24.0 HU" for a CT in Hounsfield units, "source 312.5"
    // otherwise.
    static QString sourceValue(double value, const SourceIntensities& source);

    // `value` with one decimal and a true minus sign; never "−0.0".
    static QString signedNumber(double value);
};
