#pragma once

#include <QString>
#include <array>

// Where a volume from a file that states its orientation lies in the
// patient. The loader turns such a volume's axes onto the patient's without
// resampling (a permutation and flips of the index axes), so that the volume
// as shown runs x toward the patient's left, y toward posterior and z toward
// superior (LPS, the convention of DICOM and ITK). Voxel (i, j, k) of the
// shown volume then has its centre at origin + (i·sx, j·sy, k·sz)
// millimetres in LPS, with (sx, sy, sz) the volume's spacing.
//
// Volumes without an orientation (".dat" files, the built-in datasets, and
// formats that state none) have no PatientSpace and are shown in index
// order, as always.
struct PatientSpace {
    // LPS millimetres of the centre of the shown volume's voxel (0, 0, 0).
    std::array<double, 3> origin{0.0, 0.0, 0.0};
    // The file's own axes before the turn, as the letters of the patient
    // directions they point to ("LPS", "RAS", "ASL"), and its direction
    // cosines, row-major, column c being file axis c in LPS (ITK's
    // GetDirection()).
    QString fileOrientation = QStringLiteral("LPS");
    std::array<double, 9> fileDirection{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // How far the file's axes are from the nearest patient axes, at most
    // over the three axes; above 1° the status bar says so.
    double obliqueDegrees = 0.0;

    bool operator==(const PatientSpace&) const = default;
};
