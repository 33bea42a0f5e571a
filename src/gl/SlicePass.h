#pragma once

class QOpenGLFunctions_2_0;
struct SettingsSet;
struct ViewState;

// The 2D mode's drawing: one quad in window pixels with "2d", whose texture
// coordinates (SliceQuad) say which part of the plane across the viewing
// axis each pixel shows. Relies on units 0 and 1, the window framebuffer and
// its orthographic projection; leaves the method's "2d" program current and
// the model-view matrix the identity.
class SlicePass {
public:
    // `disabledShortcuts`: the benchmark's switch (RayCastingPass bits; only
    // skipping applies here), 0 otherwise. `keepIntensity`: the projections
    // write their values for RecolourPass instead of colours (the "2d"
    // uniform "keepIntensity").
    static void draw(QOpenGLFunctions_2_0& gl, const ViewState& state, const SettingsSet& settings,
                     int disabledShortcuts = 0, bool keepIntensity = false);
};
