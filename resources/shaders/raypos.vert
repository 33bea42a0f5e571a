#version 110

// Faces of the volume's box, for the ray start (front faces) and ray end
// (back faces) targets. The corners lie at ±size_x, ±size_y, ±size_z and
// "size" holds the reciprocals, so vertex·size is ±1 on every axis.

uniform vec3 size;

varying vec3 boxPosition;  // the volume's texture coordinates, [0, 1]³

void main()
{
    boxPosition = gl_Vertex.xyz * size * 0.5 + 0.5;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
