#pragma once

#include "BrickGrid.h"
#include "OccupiedBox.h"
#include "PatientView.h"
#include "RenderMethods.h"
#include "VolumeStatistics.h"

#include <array>
#include <cstdint>
#include <qopengl.h>

// What the passes draw from: the target's size, the volume's statistics
// and bricks, and the GL names of the renderer's objects. The names are
// copies: VolumeRenderer's GlNames (and its OffscreenTargets) own them and
// delete them with the context. Everything is zero before the renderer
// fills it.
struct ViewState {
    std::uint32_t w = 0; // drawable size in pixels
    std::uint32_t h = 0;
    float size_x = 0; // extents over the largest extent
    float size_y = 0;
    float size_z = 0;
    float size_max = 0; // largest and smallest extent in voxels
    float size_min = 0;
    float maxsum = 0; // largest mean along z of v·16/65535
    // Whether the volume is shown in patient space, and in which convention.
    PatientView patientView;

    // "2d" and "3d" have one program per method of their mode (ShaderSet).
    std::array<GLuint, RenderMethods::kTitles2D.size()> shader_2d{};
    std::array<GLuint, RenderMethods::kTitles3D.size()> shader_3d{};
    GLuint shader_raypos = 0;
    GLuint shader_recolour = 0;           // the projections' colour from their kept values
    GLuint voxel_texture = 0;             // 3D, unit 0
    GLuint transfer_function_texture = 0; // 1D, unit 1
    GLuint fboFront = 0;
    GLuint fboBack = 0;
    GLuint frontTexture = 0; // rectangle, unit 2: ray entry positions
    GLuint backTexture = 0;  // rectangle, unit 3: ray exit positions

    // Empty-space skipping: what each brick of the volume holds under the
    // current colour table, on unit 4 (see BrickGrid::occupancy).
    GLuint brick_texture = 0;
    BrickGrid bricks;
    // Per 3D method, the box of the bricks it does not skip: rays march only
    // through it.
    std::array<OccupiedBox, RenderMethods::kTitles3D.size()> occupied{};
    // Lighting: the volume's gradients (GradientVolume) on unit 5.
    GLuint gradient_texture = 0;

    bool hasVolume() const { return size_max > 0; }

    // The program of a method; an index without a name draws as the first
    // method, slice in 2D and compositing in 3D.
    GLuint program2D(int method) const { return variant(shader_2d, method); }
    GLuint program3D(int method) const { return variant(shader_3d, method); }
    const OccupiedBox& occupiedBox(int method) const
    {
        return occupied[method >= 0 && std::size_t(method) < occupied.size() ? std::size_t(method)
                                                                             : 0];
    }

    // The boxes for the bricks' occupancy under a new colour table.
    void setOccupancy(const std::vector<std::uint8_t>& occupancy)
    {
        for (std::size_t m = 0; m < occupied.size(); ++m)
            occupied[m] = OccupiedBox::forMethod(occupancy, int(m));
    }

    VolumeStatistics statistics() const
    {
        VolumeStatistics s;
        s.size_max = size_max;
        s.size_min = size_min;
        s.size_x = size_x;
        s.size_y = size_y;
        s.size_z = size_z;
        s.maxsum = maxsum;
        return s;
    }

    void setStatistics(const VolumeStatistics& s)
    {
        size_max = s.size_max;
        size_min = s.size_min;
        size_x = s.size_x;
        size_y = s.size_y;
        size_z = s.size_z;
        maxsum = s.maxsum;
    }

private:
    template <std::size_t N>
    static GLuint variant(const std::array<GLuint, N>& programs, int method)
    {
        return programs[method >= 0 && std::size_t(method) < N ? std::size_t(method) : 0];
    }
};

// The texture units of the passes; each texture is bound to its unit when it
// is made or filled, and the passes never bind textures.
namespace TextureUnit {
constexpr int kVoxels = 0;
constexpr int kTransferFunction = 1;
constexpr int kRayStart = 2;
constexpr int kRayEnd = 3;
constexpr int kBricks = 4;
constexpr int kGradients = 5;
constexpr int kKeptIntensity = 6; // rectangle: the projections' kept values
} // namespace TextureUnit
