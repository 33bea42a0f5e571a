#pragma once

#include "GradientVolume.h"

#include <qopengl.h>

class QOpenGLFunctions_2_0;

// The volume's precomputed gradients in an RGBA8 3D texture on unit 5,
// linearly filtered, for the lit methods of "3d".
class GradientTexture {
public:
    // Replaces level 0 of `texture`; unit 0 is active again afterwards.
    static void upload(QOpenGLFunctions_2_0& gl, GLuint texture, const GradientVolume& gradients);

    // One texel without a gradient, which the lighting leaves unlit: what
    // `texture` holds until a lit method needs the volume's gradients.
    static void uploadUnlit(QOpenGLFunctions_2_0& gl, GLuint texture);
};
