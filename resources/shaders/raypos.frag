#version 110

// Packs a position in [0, 1]³ into all 32 bits of an RGBA8 texel: 10 bits
// per axis and a "covered" bit. With 8 bits per channel a plain colour would
// place every ray's ends to 1/255 of the box, about a voxel of a large
// volume; 10 bits keep them to a quarter voxel. Pixels the box does not cover
// keep the clear colour (0, 0, 0, 0), which has the covered bit off.
//
//   R = x[9:2]   G = x[1:0] y[9:4]   B = y[3:0] z[9:6]   A = z[5:0] 0 1
//
// The arithmetic is on whole numbers below 2^24, exact in single precision;
// k / 255 is stored as the byte k exactly.

varying vec3 boxPosition;

void main()
{
    vec3 q = floor(clamp(boxPosition, 0.0, 1.0) * 1023.0 + 0.5);
    float r = floor(q.x / 4.0);
    float g = mod(q.x, 4.0) * 64.0 + floor(q.y / 16.0);
    float b = mod(q.y, 16.0) * 16.0 + floor(q.z / 64.0);
    float a = mod(q.z, 64.0) * 4.0 + 1.0;
    gl_FragColor = vec4(r, g, b, a) / 255.0;
}
