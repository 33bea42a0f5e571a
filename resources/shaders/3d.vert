#version 110

// A quad over the whole view whose texture coordinates are its pixel
// coordinates.

void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
