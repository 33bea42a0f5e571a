// Shared by the "2d" and "3d" fragment shaders: ShaderSet puts it, after the
// #defines it generates (BRICKS_PER_AXIS, the methods' names), behind each
// one's #version line. Reading the volume, the colour table and the bricks.

uniform sampler3D voxelTexture;
uniform sampler1D transferFunctionTexture;
uniform sampler3D brickTexture;  // BrickGrid::occupancy, one texel per brick
// The 2D window (DisplayWindow) on the unit scale of intensity(): set by the
// 2D passes only. Off for the full window, so that its values, and with them
// its pixels, stay exactly as without one.
uniform bool windowed;
uniform float windowLow;    // low·16/65535
uniform float windowScale;  // 65535 / (16·(high − low))

const float BRICKS = float(BRICKS_PER_AXIS);

// The voxel value on the unit scale v·16/65535 of the statistics.
float intensity(vec3 p)
{
    return texture3D(voxelTexture, p).r * 16.0;
}

// Entry i of the table holds location i/255: texel centres map onto 0 and 1.
vec4 classify(float value)
{
    return texture1D(transferFunctionTexture, value * (255.0 / 256.0) + 0.5 / 256.0);
}

// Where a value lands in the colour table's 0…1 under the window.
float windowedValue(float value)
{
    return windowed ? clamp((value - windowLow) * windowScale, 0.0, 1.0) : value;
}

// Bricks split the texture coordinates into BRICKS equal parts per axis.
vec3 brickOf(vec3 p)
{
    return clamp(floor(p * BRICKS), 0.0, BRICKS - 1.0);
}

vec4 brickInfo(vec3 brick)
{
    return texture3D(brickTexture, (brick + 0.5) / BRICKS);
}
