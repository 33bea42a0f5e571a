#pragma once

#include <qopengl.h>

class QOpenGLFunctions;
class QOpenGLFunctions_2_0;
struct SettingsSet;
struct ViewState;

// The 3D mode's drawing: the box's front faces into fboFront and its back
// faces into fboBack with "raypos", then one window-filling quad with "3d",
// which marches each pixel's ray between the two encoded positions.
//
// Relies on the textures bound on units 0 to 4, face culling on, depth
// testing off, the window's orthographic projection and an identity
// model-view matrix when it starts; leaves the same, with the method's
// "3d" program current and lighting and light 0 enabled.
class RayCastingPass {
public:
    // Bits of the benchmark's switch (the "3d" uniform "disabledShortcuts");
    // 0, the normal value, keeps both shortcuts.
    static constexpr int kNoEarlyTermination = 1;
    static constexpr int kNoEmptySpaceSkipping = 2;
    // Rays stop at VTK's opacity 1 − 1/255 instead of 0.99.
    static constexpr int kVtkTermination = 4;

    // `keepIntensity`: maximum and average intensity write their values for
    // RecolourPass instead of colours (the "3d" uniform "keepIntensity"),
    // into `windowFramebuffer`, then the IntensityTarget's.
    static void draw(QOpenGLFunctions_2_0& gl, QOpenGLFunctions& fbo, const ViewState& state,
                     const SettingsSet& settings, GLuint windowFramebuffer,
                     int disabledShortcuts = 0, bool keepIntensity = false);
};
