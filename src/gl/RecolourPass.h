#pragma once

class DisplayWindow;
class QOpenGLFunctions_2_0;
struct ViewState;

// The colour of a maximum or average intensity frame from the values its
// march kept in the IntensityTarget (unit TextureUnit::kKeptIntensity): one
// window-filling quad with "recolour", into the framebuffer bound. Relies on
// the window's orthographic projection and viewport of the kept values'
// size; leaves "recolour" current and the model-view matrix the identity.
class RecolourPass {
public:
    // `premultiplied`: the 3D maximum intensity's colour times its opacity;
    // otherwise the colour, opaque. `window`: the 2D window the values are
    // read through (the full one in 3D).
    static void draw(QOpenGLFunctions_2_0& gl, const ViewState& state, bool premultiplied,
                     const DisplayWindow& window);
    // Sets the window's uniforms of `program`, current (see sampling.glsl).
    static void setWindowUniforms(QOpenGLFunctions_2_0& gl, unsigned program,
                                  const DisplayWindow& window);
    // Whether `method` of the mode (2D when `twoD`) has its colour made by
    // this pass from a kept value.
    static bool recolours(bool twoD, int method);
    // Whether that method's colour is premultiplied (see draw).
    static bool premultiplies(bool twoD, int method);
};
