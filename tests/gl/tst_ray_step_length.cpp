// The 3D step length, read back from the window: answers that change with
// the distance between samples. Every ray's first sample lies a per-pixel
// pseudo-random fraction of a step past its entry, so a single pixel says
// little; over the thousands of pixels whose rays run from the front face to
// the back face, the mean is that of samples a step apart at an offset
// uniform over a step, which is computed here from each pixel's own ray.

#include "GlTestSupport.h"
#include "RenderMethods.h"
#include "StrictGlTest.h"

#include <cmath>

using namespace gltest;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// A pixel whose ray runs from the face nearest the viewer (z = 1 in texture
// coordinates) to the one opposite, with where its ray enters and leaves
// along z and its length, in voxels (z from the face z = 0).
struct Crossing {
    Rgba8 colour;
    double entryZ;
    double exitZ;
    double length;
};

// The crossings of the frame just drawn, of a box of `dims` voxels seen
// face on.
std::vector<Crossing> faceToFace(Harness& h, const std::array<double, 3>& dims)
{
    const std::vector<std::uint8_t> window = h.readWindow();
    const std::vector<std::uint8_t> entries = h.readFrontTarget();
    const std::vector<std::uint8_t> exits = h.readBackTarget();
    std::vector<Crossing> crossings;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const RayPosition in = decode(h.pixel(entries, x, y));
            const RayPosition out = decode(h.pixel(exits, x, y));
            if (!in.covered || !out.covered || in.z != 1023 || out.z != 0)
                continue;
            const double dx = (out.x - in.x) / 1023.0 * dims[0];
            const double dy = (out.y - in.y) / 1023.0 * dims[1];
            const double dz = (out.z - in.z) / 1023.0 * dims[2];
            crossings.push_back({h.pixel(window, x, y), in.z / 1023.0 * dims[2],
                                 out.z / 1023.0 * dims[2], std::sqrt(dx * dx + dy * dy + dz * dz)});
        }
    return crossings;
}

// stepmethod 1: `steps` samples per ray; 0: samples `stepsize` voxels apart.
void render(Harness& h, int method, int stepmethod, float steps, float stepsize)
{
    SettingsSet& s = h.doc.settings();
    s.modusPopUp = 1;
    s.method3DPopUp = method;
    s.stepsize3DButton = stepmethod;
    s.steps3DSlider = steps;
    s.stepsize3DSlider = stepsize;
    h.view.loadTransferFunction(nullptr);
}

// The mean over the crossings of `of`.
template <typename F> double meanOver(const std::vector<Crossing>& crossings, F&& of)
{
    double sum = 0;
    for (const Crossing& c : crossings)
        sum += of(c);
    return sum / double(crossings.size());
}

} // namespace

class TestRayStepLength : public StrictGlTest {
    Q_OBJECT

private Q_SLOTS:
    void slabOpacityDependsOnHowManySamplesFitIn_data();
    void slabOpacityDependsOnHowManySamplesFitIn();
    void maximumOfARampFallsShortByHalfAStep_data();
    void maximumOfARampFallsShortByHalfAStep();
};

void TestRayStepLength::slabOpacityDependsOnHowManySamplesFitIn_data()
{
    QTest::addColumn<float>("stepsize"); // voxels
    // The slab is 4 voxels thick (a little more for the rays off the axis):
    // 8 or 9 samples, which gather about the slab's own opacity.
    QTest::newRow("half-voxel steps") << 0.5f;
    // One sample or two: most rays take one sample, of 3 voxels' opacity.
    QTest::newRow("3-voxel steps") << 3.0f;
    // No sample or one: a fifth of the rays miss the slab altogether.
    QTest::newRow("5-voxel steps") << 5.0f;
}

void TestRayStepLength::slabOpacityDependsOnHowManySamplesFitIn()
{
    QFETCH(float, stepsize);
    // 16 × 16 × 4 of one value under a constant colour of opacity α per
    // voxel (0.5 as stored). A ray of L voxels with samples s voxels apart
    // takes n = ⌈L/s − u⌉ samples for its offset u (in steps), each of
    // opacity 1 − (1 − α)^s, and gathers 1 − (1 − α)^(n·s). For u uniform
    // in [0, 1), n is ⌊L/s⌋ + 1 with probability frac(L/s), else ⌊L/s⌋.
    Harness h(kWidth, kHeight);
    h.useVolume(uniformVolume(16, 16, 4, 3000));
    setConstant(h.doc.transferFunction3DView(), {1, 1, 1, 1}, 60);
    render(h, RenderMethods::Compositing3D, 0, 200, stepsize);
    const std::vector<Crossing> crossings = faceToFace(h, {16, 16, 4});
    QVERIFY2(crossings.size() > 3000, qPrintable(QString::number(crossings.size())));

    const double alpha = ColourTable::build(h.doc.transferFunction3DView())[3] / 255.0;
    const double s = stepsize;
    const double expected = meanOver(crossings, [&](const Crossing& c) {
        const double fewer = std::floor(c.length / s);
        const double more = c.length / s - fewer; // the share of rays with one more
        return 1 - more * std::pow(1 - alpha, (fewer + 1) * s) -
               (1 - more) * std::pow(1 - alpha, fewer * s);
    });
    const double measured =
        meanOver(crossings, [](const Crossing& c) { return c.colour[3] / 255.0; });
    // 1.5 of 255: the rows lie 0.02 and more apart, and so would a step of
    // half or twice the length.
    QVERIFY2(
        std::abs(measured - expected) <= 0.006,
        qPrintable(QStringLiteral("mean opacity %1, expected %2").arg(measured).arg(expected)));
}

void TestRayStepLength::maximumOfARampFallsShortByHalfAStep_data()
{
    QTest::addColumn<int>("stepmethod");
    QTest::addColumn<float>("steps");
    QTest::addColumn<float>("stepsize"); // voxels
    QTest::newRow("half-voxel steps") << 0 << 200.0f << 0.5f;
    QTest::newRow("2-voxel steps") << 0 << 200.0f << 2.0f;
    QTest::newRow("5-voxel steps") << 0 << 200.0f << 5.0f;
    // About 1.6 voxels apart on the 16 voxels of the ray, whatever stepsize.
    QTest::newRow("10 steps") << 1 << 10.0f << 5.0f;
}

void TestRayStepLength::maximumOfARampFallsShortByHalfAStep()
{
    QFETCH(int, stepmethod);
    QFETCH(float, steps);
    QFETCH(float, stepsize);
    // 16³ rising linearly from 0 at the face nearest the viewer to 4095 at
    // the far face, under a grey ramp of full opacity. The ray's last sample
    // lies short of the exit by an amount uniform over one step, so the
    // mean maximum is the mean of the ramp over the last step of the ray.
    constexpr int n = 16;
    std::array<double, n> layer{}; // raw value of layer z
    std::vector<std::uint16_t> v(std::size_t(n) * n * n);
    for (int k = 0; k < n; ++k) {
        layer[std::size_t(k)] = std::round(4095.0 * (n - 1 - k) / (n - 1));
        for (int m = 0; m < n * n; ++m)
            v[std::size_t(m + n * n * k)] = std::uint16_t(layer[std::size_t(k)]);
    }
    Harness h(kWidth, kHeight);
    h.useVolume(volumeBlock(n, n, n, v));
    TransferFunction& tf = h.doc.transferFunction3DView();
    const std::int32_t right = std::int32_t(tf.size().width());
    const std::int32_t top = std::int32_t(tf.size().height());
    auto points = std::make_shared<TransferFunction::PointList>();
    points->push_back({0, top, {0, 0, 0, 1}});
    points->push_back({right, top, {1, 1, 1, 1}});
    tf.setPoints(points);
    render(h, RenderMethods::MaximumIntensity3D, stepmethod, steps, stepsize);
    const std::vector<Crossing> crossings = faceToFace(h, {n, n, n});
    QVERIFY2(crossings.size() > 3000, qPrintable(QString::number(crossings.size())));

    const ColourTable::Bytes table = ColourTable::build(tf);
    // The value at z voxels, as linear filtering between layers gives it.
    const auto valueAt = [&](double z) {
        const double c = std::clamp(z - 0.5, 0.0, double(n - 1));
        const int lower = std::min(int(c), n - 2);
        const double w = c - lower;
        return ((1 - w) * layer[std::size_t(lower)] + w * layer[std::size_t(lower + 1)]) * 16.0 /
               65535.0;
    };
    const double expected = meanOver(crossings, [&](const Crossing& c) {
        const double dt = stepmethod == 1 ? 1.0 / steps : stepsize / c.length; // of the ray
        constexpr int kParts = 200;
        double sum = 0;
        for (int p = 0; p < kParts; ++p) {
            const double t = 1 - (p + 0.5) / kParts * dt;
            sum += tableAt(table, valueAt(c.entryZ + t * (c.exitZ - c.entryZ)))[0];
        }
        return sum / kParts;
    });
    const double measured = meanOver(crossings, [](const Crossing& c) { return c.colour[0]; });
    // Well within the distance to a wrong length: half or twice the step
    // moves the mean of each row but the half-voxel one by 5 or more.
    QVERIFY2(std::abs(measured - expected) <= 1.0,
             qPrintable(QStringLiteral("mean red %1, expected %2").arg(measured).arg(expected)));
}

QUENFAR_GL_TEST_MAIN(TestRayStepLength)
#include "tst_ray_step_length.moc"
