#version 120
#extension GL_ARB_texture_rectangle : require

// Ray casting: marches each pixel's ray from where it enters the volume's box
// to where it leaves it (the two positions "raypos" encoded into the
// rectangle textures) and classifies the samples through the colour table.
//
// method COMPOSITING_3D         front-to-back emission and absorption (also
//                               every index without a name)
//        SHADED_COMPOSITING_3D  the same, Blinn–Phong lit
//        MAXIMUM_INTENSITY_3D   the largest sample, with its opacity
//        AVERAGE_INTENSITY_3D   the mean of the samples over maxsum, opaque
//        ISOSURFACE_3D          the first sample of opacity 0.5 or more, lit
//                               (0.5 as stored: the byte 127)
// (ShaderSet defines the names from RenderMethods.h, and builds one program
// per method with METHOD defined as that method's name; the shared
// functions and the voxel, colour-table and brick samplers are in
// sampling.glsl.)
//
// stepmethod 1: exactly "steps" samples from entry to exit; 0: one sample
// every "stepsize" voxels. Either way the first sample sits a per-pixel
// pseudo-random fraction of a step past the entry, so that coarse steps give
// fine noise instead of wood-grain bands.
//
// The ray is carried in texture coordinates; distances, gradients and the
// opacity correction are in voxels (dataset_dimension), where the voxels are
// cubes and angles are those of the box on screen. Gradients come
// precomputed (gradientTexture), one fetch per lit sample.

uniform sampler2DRect rayStartTexture;
uniform sampler2DRect rayEndTexture;
uniform sampler3D gradientTexture;  // GradientVolume: unit direction, length

uniform int steps;
uniform int stepmethod;
uniform float stepsize;
uniform float maxsum;
uniform vec3 dataset_dimension;
// OccupiedBox of this method: outside it every brick would be skipped.
uniform vec3 occupiedLow;
uniform vec3 occupiedHigh;
// Benchmark only, bits: 1 turns early ray termination off, 2 empty-space
// skipping, 4 stops rays at VTK's opacity (1 − 1/255) instead of ours, for
// comparing the two casters on equal terms. Never set otherwise, so 0.
uniform int disabledShortcuts;
// Maximum and average intensity only: write the value the colour table is
// read at, as (value, 1, 0, 0) into the renderer's float target, instead of
// the colour; the recolour program makes the colour from it, and again
// after a colour-table edit without marching.
uniform bool keepIntensity;

const int MAX_SAMPLES = 16384;   // iterations per ray, skips included
const float TERMINATION = 0.99;  // opacity at which a ray stops
const float VTK_TERMINATION = 1.0 - 1.0 / 255.0;
// 0.5 as the colour table stores it: bytes are truncated, so an editor point
// at half height becomes 127/255. The half step below absorbs the filter's
// rounding.
const float ISO_OPACITY = 126.5 / 255.0;
const float SHININESS = 24.0;
const float MIN_STEP = 0.01;     // voxels; guards a step length of 0

// Set once per pixel by main(); initialised because the compiler cannot see
// that main() sets them before any use.
vec3 rayEntry = vec3(0.0);
vec3 ray = vec3(0.0);    // exit − entry
float dt = 1.0;          // ray parameter per step; the ray runs over [0, 1)
float jitter = 0.0;      // [0, 1): the first sample's offset in steps
bool skipping = true;
bool terminating = true;
float termination = TERMINATION;

// --- inputs -----------------------------------------------------------------

bool decodePosition(vec4 texel, out vec3 position)
{
    vec4 c = floor(texel * 255.0 + 0.5);
    position = vec3(c.r * 4.0 + floor(c.g / 64.0),
                    mod(c.g, 64.0) * 16.0 + floor(c.b / 16.0),
                    mod(c.b, 16.0) * 64.0 + floor(c.a / 4.0)) / 1023.0;
    return mod(c.a, 2.0) > 0.5;
}

// A per-pixel hash in [0, 1) with no sine and no visible pattern (a
// structured noise shows as a checkerboard at coarse steps); stable from
// frame to frame.
float pixelNoise()
{
    vec3 p = fract(gl_FragCoord.xyx * 0.1031);
    p += dot(p, p.yzx + 33.33);
    return fract((p.x + p.y) * p.z);
}

// --- lighting -----------------------------------------------------------------

// Blinn–Phong with light 0's terms. The model-view matrix is the identity by
// the time this quad is drawn, so the light travels with the eye: light,
// view and halfway vectors coincide. Two-sided, since a volume's gradients
// point either way across a thin shell. Where the gradient is too weak or
// too mixed to have a direction (flat regions, faint noise) the colour stays
// unlit, as plain compositing shows it.
vec3 shade(vec3 p, vec3 colour, vec3 toEye)
{
    vec4 g = texture3D(gradientTexture, p);
    vec3 direction = g.rgb * 2.0 - 1.0;
    float length_ = length(direction);
    float strength = smoothstep(2.0, 24.0, g.a * 255.0) * smoothstep(0.2, 0.6, length_);
    float facing = abs(dot(direction, toEye)) / max(length_, 1.0e-3);
    vec3 lit = gl_LightSource[0].ambient.rgb * colour
             + gl_LightSource[0].diffuse.rgb * colour * facing
             + gl_LightSource[0].specular.rgb * pow(facing, SHININESS);
    return mix(colour, lit, strength);
}

// --- empty-space skipping ------------------------------------------------------

// The ray parameter at which the ray leaves the bricks `low` to `high`.
float bricksExit(vec3 low, vec3 high)
{
    vec3 bound = mix(low, high + 1.0, step(0.0, ray)) / BRICKS;
    vec3 direction = mix(ray, vec3(1.0e-12), vec3(lessThan(abs(ray), vec3(1.0e-12))));
    vec3 t = (bound - rayEntry) / direction;
    return min(min(t.x, t.y), t.z);
}

// Sample index of the first sample past the brick around sample `i`, on the
// same lattice, so that skipping never moves a sample that is taken. A
// brick that every method skips says in `reach` (its A byte) how far on
// every side the bricks are skipped too: the ray passes that whole cube.
float indexAfterBrick(float i, vec3 brick, float reach)
{
    float t = (i + jitter) * dt;
    vec3 around = vec3(max(reach - 1.0, 0.0));
    return i + max(1.0, ceil((bricksExit(brick - around, brick + around) - t) / dt));
}

// The ray parameters [in, out] of the ray's part inside the occupied box;
// in > out when it misses the box.
vec2 occupiedSpan()
{
    vec3 direction = mix(ray, vec3(1.0e-12), vec3(lessThan(abs(ray), vec3(1.0e-12))));
    vec3 a = (occupiedLow - rayEntry) / direction;
    vec3 b = (occupiedHigh - rayEntry) / direction;
    vec3 near = min(a, b);
    vec3 far = max(a, b);
    return vec2(max(max(near.x, near.y), near.z), min(min(far.x, far.y), far.z));
}

// The lattice index to start from. Clipping the ray to the box is the
// skipping of every brick before and after it done at once; a step of margin
// on each side leaves the samples next to the box to the bricks' own test.
float firstIndexIn(vec2 span)
{
    return max(0.0, floor(span.x / dt - jitter) - 1.0);
}

// The number of lattice samples on the whole ray, as counting them one by
// one finds it: the first i with (i + jitter)·dt ≥ 1.
float latticeCount()
{
    float n = max(ceil(1.0 / dt - jitter), 0.0);
    if (n >= 1.0 && (n - 1.0 + jitter) * dt >= 1.0)
        n -= 1.0;
    else if ((n + jitter) * dt < 1.0)
        n += 1.0;
    return n;
}

// --- the march ----------------------------------------------------------------
// One loop walks the sample lattice t = (i + jitter)·dt for every method.
// Skipping a brick moves i past it on the same lattice; a lane that is done
// waits in the loop for its neighbours, so the loop keeps its body small
// and the one-off work (refining a hit, lighting it) comes after it. The
// method is a constant at every call, so the compiler makes one loop per
// method with only that method's test and step.

struct March {
    vec4 sum;     // compositing: colour and opacity so far
    float value;  // maximum intensity: the largest sample; average: their sum
    float hit;    // isosurface: the first opaque enough sample's t, else −1
    float i;      // the lattice index reached; skipped samples count
};

// Whether nothing in a brick can change `kind`'s result.
bool brickSkipped(int kind, vec4 info, March m)
{
    // The brick's largest value cannot beat the best so far.
    if (kind == MAXIMUM_INTENSITY_3D)
        return info.b < 1.0 && info.b <= m.value;
    // All zero: its samples add nothing but still count.
    if (kind == AVERAGE_INTENSITY_3D)
        return info.b == 0.0;
    // Nothing in this brick reaches the surface's opacity.
    if (kind == ISOSURFACE_3D)
        return info.g < 0.5;
    // Nothing in this brick has any opacity.
    return info.r < 0.5;
}

bool opaqueEnough(vec3 p)
{
    return classify(intensity(p)).a >= ISO_OPACITY;
}

March march(int kind, float stepVoxels, vec3 toEye)
{
    March m = March(vec4(0.0), 0.0, -1.0, 0.0);
    vec3 checkedBrick = vec3(-1.0);
    float stop = 1.0;
    if (skipping) {
        vec2 span = occupiedSpan();
        if (span.x > span.y || span.y < 0.0 || span.x >= 1.0) {
            m.i = kind == AVERAGE_INTENSITY_3D ? latticeCount() : 0.0;
            return m;
        }
        m.i = firstIndexIn(span);
        stop = min(1.0, span.y + dt);
    }
    for (int n = 0; n < MAX_SAMPLES; ++n) {
        float t = (m.i + jitter) * dt;
        if (t >= stop)
            break;
        vec3 p = rayEntry + t * ray;
        if (skipping) {
            vec3 brick = brickOf(p);
            if (any(notEqual(brick, checkedBrick))) {
                checkedBrick = brick;
                vec4 info = brickInfo(brick);
                if (brickSkipped(kind, info, m)) {
                    m.i = indexAfterBrick(m.i, brick, floor(info.a * 255.0 + 0.5));
                    continue;
                }
            }
        }
        if (kind == MAXIMUM_INTENSITY_3D) {
            m.value = max(m.value, intensity(p));
        } else if (kind == AVERAGE_INTENSITY_3D) {
            m.value += intensity(p);
        } else if (kind == ISOSURFACE_3D) {
            if (opaqueEnough(p)) {
                m.hit = t;
                break;
            }
        } else {
            vec4 c = classify(intensity(p));
            if (c.a > 0.0) {
                // Opacity per voxel of path, corrected for the step length.
                float alpha = 1.0 - pow(1.0 - min(c.a, 1.0), stepVoxels);
                vec3 colour = kind == SHADED_COMPOSITING_3D ? shade(p, c.rgb, toEye) : c.rgb;
                m.sum += (1.0 - m.sum.a) * vec4(alpha * colour, alpha);
                if (terminating && m.sum.a >= termination)
                    break;
            }
        }
        m.i += 1.0;
    }
    // The mean counts every sample of the ray, the skipped ones too. Counted
    // from the lattice, not from where skipping left i: a skip past the last
    // brick may overshoot the end of a ray that ends inside it.
    if (kind == AVERAGE_INTENSITY_3D && skipping)
        m.i = latticeCount();
    return m;
}

// --- the methods ----------------------------------------------------------------

vec4 composite(int kind, float stepVoxels, vec3 toEye)
{
    vec4 sum = march(kind, stepVoxels, toEye).sum;
    return vec4(min(sum.rgb, vec3(1.0)), sum.a);
}

vec4 maximumIntensity()
{
    float value = march(MAXIMUM_INTENSITY_3D, 0.0, vec3(0.0)).value;
    if (keepIntensity)
        return vec4(value, 1.0, 0.0, 0.0);
    vec4 c = classify(value);
    return vec4(c.rgb * c.a, c.a);
}

vec4 averageIntensity()
{
    March m = march(AVERAGE_INTENSITY_3D, 0.0, vec3(0.0));
    // Scaled so that the densest column of the volume comes out at 1, and
    // shown in the table's colour at full strength, like an X-ray: a mean
    // says how much there is, not what lies in front.
    float mean = m.value / max(m.i, 1.0);
    float value = maxsum > 0.0 ? clamp(mean / maxsum, 0.0, 1.0) : 0.0;
    if (keepIntensity)
        return vec4(value, 1.0, 0.0, 0.0);
    return vec4(classify(value).rgb, 1.0);
}

vec4 isosurface(vec3 toEye)
{
    float hit = march(ISOSURFACE_3D, 0.0, toEye).hit;
    if (hit < 0.0)
        return vec4(0.0);
    // Bisect between the sample before and the hit, so that the surface does
    // not show the step lattice.
    float below = max(hit - dt, 0.0);
    float above = hit;
    for (int k = 0; k < 6; ++k) {
        float middle = 0.5 * (below + above);
        if (opaqueEnough(rayEntry + middle * ray))
            above = middle;
        else
            below = middle;
    }
    vec3 surface = rayEntry + above * ray;
    vec3 colour = classify(intensity(surface)).rgb;
    return vec4(min(shade(surface, colour, toEye), vec3(1.0)), 1.0);
}

void main()
{
    vec2 texel = floor(gl_TexCoord[0].st) + 0.5;
    vec3 rayExit;
    bool entered = decodePosition(texture2DRect(rayStartTexture, texel), rayEntry);
    bool left = decodePosition(texture2DRect(rayEndTexture, texel), rayExit);
    ray = rayExit - rayEntry;
    float lengthVoxels = length(ray * dataset_dimension);
    if (!entered || !left || lengthVoxels < 1.0e-3) {
        gl_FragColor = vec4(0.0);
        return;
    }

    if (stepmethod == 1)
        dt = 1.0 / max(float(steps), 1.0);
    else
        dt = max(stepsize, MIN_STEP) / lengthVoxels;
    float stepVoxels = dt * lengthVoxels;
    vec3 toEye = -normalize(ray * dataset_dimension);
    jitter = pixelNoise();
    // GLSL 1.20 has no bit operations.
    float shortcutBits = float(disabledShortcuts);
    terminating = mod(shortcutBits, 2.0) < 0.5;
    skipping = mod(floor(shortcutBits / 2.0), 2.0) < 0.5;
    if (mod(floor(shortcutBits / 4.0), 2.0) > 0.5)
        termination = VTK_TERMINATION;

#if METHOD == SHADED_COMPOSITING_3D
    gl_FragColor = composite(SHADED_COMPOSITING_3D, stepVoxels, toEye);
#elif METHOD == MAXIMUM_INTENSITY_3D
    gl_FragColor = maximumIntensity();
#elif METHOD == AVERAGE_INTENSITY_3D
    gl_FragColor = averageIntensity();
#elif METHOD == ISOSURFACE_3D
    gl_FragColor = isosurface(toEye);
#else
    gl_FragColor = composite(COMPOSITING_3D, stepVoxels, toEye);
#endif
}
