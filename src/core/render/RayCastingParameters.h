#pragma once

#include "BoxGeometry.h"
#include "VolumeStatistics.h"

#include <cstdint>

struct SettingsSet;

// Everything the ray-casting pass hands to the GL for one frame, computed
// from the settings and the view state with the pass's own arithmetic: the
// perspective, the model-view transform T · Rx · Ry · Rz, and the uniforms
// of "raypos" and "3d".
struct RayCastingParameters {
    // gluPerspective's arguments.
    float fovy = 0;   // zoom3DSlider, degrees
    float aspect = 0; // float(w) / float(h), single precision
    static constexpr float kNear = 0.1f;
    static constexpr float kFar = 100.0f;

    // Translation, then rotations in degrees about x, y and z.
    float translateX = 0;
    float translateY = 0;
    static constexpr float kTranslateZ = -3.0f;
    float latitude = 0;
    float longitude = 0;
    float orientation = 0;

    // "raypos"
    BoxGeometry::Vec3 size{};

    // "3d", in the order they are set
    std::int32_t method = 0;
    std::int32_t steps = 0;      // integer part of steps3DSlider
    std::int32_t stepmethod = 0; // stepsize3DButton
    float stepsize = 0;
    float maxsum = 0;
    BoxGeometry::Vec3 dataset_dimension{};

    static RayCastingParameters compute(const SettingsSet& settings, std::uint32_t w,
                                        std::uint32_t h, const VolumeStatistics& volume);
};
