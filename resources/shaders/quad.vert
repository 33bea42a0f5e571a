#version 110

// The one quad of "2d" and of "3d", passing its texture coordinates on. The
// slice quad's span the volume's two image axes over [0, 1] and routinely
// run beyond; the ray-casting quad's are its pixel coordinates.

void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
