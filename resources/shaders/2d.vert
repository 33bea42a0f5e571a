#version 110

// The slice quad; its texture coordinates span the volume's two image axes
// over [0, 1] and routinely run beyond.

void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
