#version 120
#extension GL_ARB_texture_rectangle : require

// The colour of a maximum or average intensity frame from the values its
// march kept (keptTexture, the renderer's float target: R the value the
// colour table is read at, G 1 where the march wrote one, 0 where it wrote
// no colour), with the arithmetic the "2d" and "3d" programs would have
// applied to it: the same value through the same classify() gives the
// same bytes. Drawn as one window-filling quad.

uniform sampler2DRect keptTexture;
// Maximum intensity in 3D: the colour times its opacity, with that opacity;
// otherwise the colour, opaque.
uniform bool premultiplied;
// (The 2D window's uniforms are sampling.glsl's; off in 3D.)

void main()
{
    vec4 kept = texture2DRect(keptTexture, gl_FragCoord.xy);
    if (kept.g == 0.0) {
        gl_FragColor = vec4(0.0);
        return;
    }
    // The 2D window acts here too, so that a change of it recolours.
    vec4 c = classify(windowedValue(kept.r));
    gl_FragColor = premultiplied ? vec4(c.rgb * c.a, c.a) : vec4(c.rgb, 1.0);
}
