#pragma once

// How a solid turns into intensities: a shell of `shellThickness` voxels at
// `shell` density around an `interior` density, 0 outside. Both steps are
// smoothed over kEdgeWidth voxels so that gradients are smooth and a transfer
// function edit moves surfaces gradually. Densities are 12-bit intensities.
struct Material {
    static constexpr double kEdgeWidth = 2.0;

    double shell = 0.0;
    double interior = 0.0;
    double shellThickness = 0.0;

    // A material of one density throughout.
    static Material solid(double density) { return {density, density, 0.0}; }

    // Intensity at signed distance d (negative inside).
    double density(double d) const;
};
