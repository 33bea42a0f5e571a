#pragma once

// How a solid turns into intensities: a shell of `shellThickness` voxels at
// `shell` density around an `interior` density, 0 outside. Both steps are
// those of a boundary blurred by a Gaussian of kEdgeSigma voxels, cut off
// kEdgeReach voxels from it, so that gradients are smooth and a transfer
// function edit moves surfaces gradually. The Gaussian step keeps almost
// nothing at the voxel grid's sampling frequency (under 0.1 % of the step; a
// smoothstep of like steepness keeps 3 to 8 %). That remainder is what the
// sampling folds into a shallow surface's gradient, tilting it differently
// at each voxel layer the surface crosses, so that the layers would light as
// rings. Densities are 12-bit intensities.
struct Material {
    static constexpr double kEdgeSigma = 0.6;
    static constexpr double kEdgeReach = 4.0 * kEdgeSigma;

    double shell = 0.0;
    double interior = 0.0;
    double shellThickness = 0.0;

    // A material of one density throughout.
    static Material solid(double density) { return {density, density, 0.0}; }

    // Intensity at signed distance d (negative inside).
    double density(double d) const;
};
