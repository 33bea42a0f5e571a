#pragma once

#include "PatientView.h"

#include <cstdint>

struct SettingsSet;

// The uniforms of the "2d" program for one frame, in the order they are
// set.
struct SliceParameters {
    float stepsize = 0;      // 1 / steps2DSlider, single precision
    float depth = 0;         // sliceSlider
    std::int32_t side = 0;   // directionPopUp
    std::int32_t method = 0; // method2DPopUp
    float maxsum = 0;
    // SliceOrientation's flips of the image for the view; both false for a
    // volume in index order.
    bool flipAcross = false;
    bool flipUp = false;

    static SliceParameters compute(const SettingsSet& settings, float maxsum,
                                   const PatientView& view = {});
};
