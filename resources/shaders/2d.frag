#version 120

// The 2D mode: the plane across the viewing axis, at a depth or projected
// along the axis, coloured through the colour table.
//
// side: a row of VIEW_DIRECTION_TABLE (ViewingDirection.h): the volume axes
//       the image spans across (s) and up (t), the one the depth runs along,
//       and the side of it the viewer is on; an index outside the table
//       samples as VIEW_FALLBACK
// method SLICE_2D               the slice at "depth" (also every index
//                               without a name)
//        MAXIMUM_INTENSITY_2D   the largest sample along the axis
//        AVERAGE_INTENSITY_2D   the mean along the axis over maxsum
//        COMPOSITING_2D         front-to-back emission and absorption
// (ShaderSet defines the names from RenderMethods.h, and builds one program
// per method with METHOD defined as that method's name; the shared
// functions and the voxel, colour-table and brick samplers are in
// sampling.glsl.)
// The projections take one sample every "stepsize" (1 / steps) of the axis,
// at the centres of equal intervals.
//
// The 2D editor cannot change opacity, so its table says little about it:
// the slice and the projections show the table's colours opaque, and
// compositing takes each sample's opacity from its intensity, scaled by the
// table's opacity (the editor's fixed half height gives intensity / 4 per
// 1/256 of the axis): dense matter hides what lies behind, thin matter
// shows it through.
//
// The 2D window (windowedValue) moves the values the table is read at; in
// compositing only the colours, not the opacities.
//
// Texture coordinates outside [0, 1] show the background.

uniform float stepsize;
uniform float depth;
uniform float maxsum;
uniform int side;
// SliceOrientation's flips: the image's s and t against their volume axes,
// for a volume in patient space. One flip alone puts the viewer on the
// other side of the depth axis.
uniform bool flipAcross;
uniform bool flipUp;
// Benchmark only: 2 turns empty-space skipping off. Never set otherwise, so 0.
uniform int disabledShortcuts;
// The projections only: write the value the colour table is read at, as
// (value, 1, 0, 0) into the renderer's float target, instead of the colour;
// the recolour program makes the colour from it.
uniform bool keepIntensity;

const int MAX_SAMPLES = 4096;
// Compositing's opacity is per 1/256 of the axis, whatever the step count.
const float REFERENCE_STEPS = 256.0;

// The viewing direction's axes as unit vectors and its viewer's side, set
// once per pixel by lookAlong(); initialised because the compiler cannot see
// that main() sets them before any use.
vec3 acrossAxis = vec3(1.0, 0.0, 0.0);
vec3 upAxis = vec3(0.0, 1.0, 0.0);
vec3 depthAxis = vec3(0.0, 0.0, 1.0);
bool fromHighSide = true;

vec3 unitAlong(int axis)
{
    return vec3(equal(ivec3(axis), ivec3(0, 1, 2)));
}

void lookAlong(int direction)
{
    const ivec4 table[VIEW_DIRECTIONS] = VIEW_DIRECTION_TABLE;
    ivec4 row = table[direction >= 0 && direction < VIEW_DIRECTIONS ? direction : VIEW_FALLBACK];
    acrossAxis = unitAlong(row.x);
    upAxis = unitAlong(row.y);
    depthAxis = unitAlong(row.z);
    fromHighSide = (row.w != 0) != (flipAcross != flipUp);
}

// Each coordinate lands on its axis unchanged: the other terms are exact
// zeros.
vec3 volumePosition(vec2 st, float d)
{
    return st.x * acrossAxis + st.y * upAxis + d * depthAxis;
}

// Depth of the sample a fraction u from the viewer. Every projection walks
// in this order; only compositing depends on it.
float depthFromViewer(float u)
{
    return fromHighSide ? 1.0 - u : u;
}

vec4 opaque(float value)
{
    return vec4(classify(windowedValue(value)).rgb, 1.0);
}

float step2D()
{
    return max(stepsize, 1.0 / float(MAX_SAMPLES));
}

// --- empty-space skipping ------------------------------------------------------
// The projections walk the lattice u = (i + 0.5)·h from the viewer. Where a
// brick holds nothing the method can use, i moves past the brick on the same
// lattice, so that skipping never moves a sample that is taken.

bool skipping()
{
    return mod(floor(float(disabledShortcuts) / 2.0), 2.0) < 0.5;
}

// The first sample index past the brick holding sample i.
float indexAfterBrick(float i, float h, vec3 brick)
{
    float b = dot(brick, depthAxis);  // the brick's index along the axis
    float leave = fromHighSide ? 1.0 - b / BRICKS : (b + 1.0) / BRICKS;
    return max(i + 1.0, ceil(leave / h - 0.5));
}

// --- the march ----------------------------------------------------------------
// One loop walks the lattice for every projection. The method is a constant
// at every call, so the compiler makes one loop per method with only that
// method's test and step. Each method keeps the arithmetic, and its order,
// that it had in a loop of its own: the pictures stay the same to the bit.

struct March {
    vec4 sum;     // compositing: colour and opacity so far
    float value;  // maximum intensity: the largest sample; average: their sum
    float i;      // the lattice index reached; skipped samples count
};

// Whether nothing in a brick can change `kind`'s result.
bool brickSkipped(int kind, vec4 info, March m)
{
    // The brick's largest value cannot beat the best so far.
    if (kind == MAXIMUM_INTENSITY_2D)
        return info.b < 1.0 && info.b <= m.value;
    // All zero: its samples add nothing but still count.
    if (kind == AVERAGE_INTENSITY_2D)
        return info.b == 0.0;
    // All zero, or transparent in the table: no opacity.
    return info.b == 0.0 || info.r < 0.5;
}

bool finished(int kind, March m)
{
    return kind == COMPOSITING_2D && m.sum.a >= 0.99;
}

March march(int kind, vec2 st)
{
    March m = March(vec4(0.0), 0.0, 0.0);
    float h = step2D();
    float exponent = h * REFERENCE_STEPS;
    vec3 checkedBrick = vec3(-1.0);
    for (int n = 0; n < MAX_SAMPLES; ++n) {
        float u = (m.i + 0.5) * h;
        if (u >= 1.0 || finished(kind, m))
            break;
        vec3 p = volumePosition(st, depthFromViewer(u));
        if (skipping()) {
            vec3 brick = brickOf(p);
            if (any(notEqual(brick, checkedBrick))) {
                checkedBrick = brick;
                if (brickSkipped(kind, brickInfo(brick), m)) {
                    m.i = indexAfterBrick(m.i, h, brick);
                    continue;
                }
            }
        }
        float v = intensity(p);
        if (kind == MAXIMUM_INTENSITY_2D) {
            m.value = max(m.value, v);
        } else if (kind == AVERAGE_INTENSITY_2D) {
            m.value += v;
        } else {
            vec4 c = classify(v);
            float opacity = clamp(v * c.a * 0.5, 0.0, 1.0);
            float alpha = 1.0 - pow(1.0 - opacity, exponent);
            // The window recolours; the opacity stays the table's at the
            // sample's own value, which the bricks' skipping was told.
            vec3 colour = windowed ? classify(windowedValue(v)).rgb : c.rgb;
            m.sum.rgb += (1.0 - m.sum.a) * alpha * colour;
            m.sum.a += (1.0 - m.sum.a) * alpha;
        }
        m.i += 1.0;
    }
    return m;
}

// --- the projections -------------------------------------------------------------

// What a projection writes for the value it found.
vec4 projected(float value)
{
    return keepIntensity ? vec4(value, 1.0, 0.0, 0.0) : opaque(value);
}

vec4 maximumIntensity(vec2 st)
{
    return projected(march(MAXIMUM_INTENSITY_2D, st).value);
}

vec4 averageIntensity(vec2 st)
{
    March m = march(AVERAGE_INTENSITY_2D, st);
    float mean = m.value / max(m.i, 1.0);
    return projected(maxsum > 0.0 ? clamp(mean / maxsum, 0.0, 1.0) : 0.0);
}

vec4 composite(vec2 st)
{
    return march(COMPOSITING_2D, st).sum;
}

void main()
{
    vec2 st = gl_TexCoord[0].st;
    if (any(lessThan(st, vec2(0.0))) || any(greaterThan(st, vec2(1.0)))) {
        gl_FragColor = vec4(0.0);
        return;
    }
    lookAlong(side);
    if (flipAcross)
        st.x = 1.0 - st.x;
    if (flipUp)
        st.y = 1.0 - st.y;
#if METHOD == MAXIMUM_INTENSITY_2D
    gl_FragColor = maximumIntensity(st);
#elif METHOD == AVERAGE_INTENSITY_2D
    gl_FragColor = averageIntensity(st);
#elif METHOD == COMPOSITING_2D
    gl_FragColor = composite(st);
#else
    gl_FragColor = opaque(intensity(volumePosition(st, depth)));
#endif
}
