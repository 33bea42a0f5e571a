#pragma once

#include <array>

// Where a file puts the centre of its voxel (0, 0, 0), in LPS millimetres,
// and which way its index axes run: row-major, column c being axis c as a
// unit vector in LPS (ITK's GetOrigin() and GetDirection()), as the file's
// format states them. Not yet checked: see PatientOrientation::problem.
struct FilePlacement {
    std::array<double, 3> origin{0.0, 0.0, 0.0};
    std::array<double, 9> direction{1, 0, 0, 0, 1, 0, 0, 0, 1};
};
