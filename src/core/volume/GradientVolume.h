#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The volume's gradients for lighting, precomputed once per load so that a
// lit sample costs one texture fetch instead of six. Per grid point, the
// Sobel gradient (a central difference along each axis, smoothed by
// (1, 2, 1) / 4 across the other two) of the voxel values on the unit scale
// v·16/65535 after smoothing them by (1, 2, 1) / 4 along every axis: a
// 5 × 5 × 5 kernel, wide enough that faint noise does not show as grain in
// the lighting. A surface whose edge is sharper than the voxel grid can hold
// carries the voxel layers it crosses into the gradient's direction, most
// where it is shallow, and there no kernel takes them out again: they light
// as rings. (The generated volumes' edges are smooth enough; see the
// generator's Material.) Values beyond the volume count as 0, so that where
// matter meets a face the face lights as a surface.
//
// Four bytes per grid point, x fastest: R, G, B the unit gradient direction
// as (d + 1)·127.5 rounded; A the gradient's length in units of
// kMagnitudeStep, saturating at 255 (a length of 0 gives the direction
// (128, 128, 128)). The lighting takes the direction from RGB and fades from
// unlit to lit as A grows, so flat regions and faint noise stay unlit.
//
// Volumes of more than kMaxPoints voxels get a grid 2 or 4 times coarser
// per axis (differences then span that many voxels), bounding the texture's
// memory; the texture is addressed by the volume's own coordinates either
// way.
class GradientVolume {
public:
    static constexpr std::uint64_t kMaxPoints = std::uint64_t(1) << 26;
    static constexpr float kMagnitudeStep = 1.0f / 1024.0f;

    // `spacing`: the voxel spacing along x, y and z (Volume::spacing); the
    // differences are taken per unit of the finest spacing, so that the
    // directions are those of the physical volume.
    static GradientVolume compute(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                                  const unsigned char* voxels,
                                  const std::array<float, 3>& spacing = {1.0f, 1.0f, 1.0f});

    int stride() const { return stride_; } // voxels per grid point along each axis
    int sizeX() const { return sizeX_; }
    int sizeY() const { return sizeY_; }
    int sizeZ() const { return sizeZ_; }
    const std::vector<std::uint8_t>& texels() const { return texels_; }

    // The stride for a volume of `voxelCount` voxels.
    static int strideFor(std::uint64_t voxelCount);

private:
    int stride_ = 1;
    int sizeX_ = 0;
    int sizeY_ = 0;
    int sizeZ_ = 0;
    std::vector<std::uint8_t> texels_;
};
