// What each 3D method draws, read back from the window on small synthetic
// volumes: opacity corrected for the step length, maximum and average
// intensity, the lit isosurface and lit compositing, and empty-space
// skipping that changes no pixel.

#include "GlTestSupport.h"
#include "RayCastingPass.h"
#include "RenderMethods.h"
#include "StrictGlTest.h"

#include <cmath>
#include <tuple>

using namespace gltest;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kCentreX = kWidth / 2;
constexpr int kCentreY = kHeight / 2;

// Zeros with a ball of 4095 of radius `radius` voxels at the centre, its
// edge ramped over about one voxel so that it has a clean gradient.
std::vector<std::uint16_t> ballVoxels(int n, double radius)
{
    std::vector<std::uint16_t> v(std::size_t(n) * n * n);
    const double c = n / 2.0;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const double r =
                    std::sqrt((i + 0.5 - c) * (i + 0.5 - c) + (j + 0.5 - c) * (j + 0.5 - c) +
                              (k + 0.5 - c) * (k + 0.5 - c));
                const double inside = std::clamp(radius - r + 0.5, 0.0, 1.0);
                v[std::size_t(i + n * (j + n * k))] = std::uint16_t(std::lround(4095 * inside));
            }
    return v;
}

QByteArray ball(int n, double radius)
{
    return volumeBlock(std::uint16_t(n), std::uint16_t(n), std::uint16_t(n), ballVoxels(n, radius));
}

// Sets the faces x = n − 1 and z = 0 of an n³ volume to a ramp from 1000
// to about 3500 along y, so that bricks on those faces hold something.
void addFaceLayers(std::vector<std::uint16_t>& v, int n)
{
    for (int a = 0; a < n; ++a)
        for (int j = 0; j < n; ++j) {
            const auto value = std::uint16_t(1000 + 2500 * j / n);
            v[std::size_t(n - 1 + n * (j + n * a))] = value;
            v[std::size_t(a + n * j)] = value;
        }
}

void render(Harness& h, int method)
{
    h.doc.settings().modusPopUp = 1;
    h.doc.settings().method3DPopUp = method;
    h.view.loadTransferFunction(nullptr);
}

} // namespace

class TestRayCasting : public StrictGlTest {
    Q_OBJECT

private Q_SLOTS:

    void opacityIsCorrectedForTheStepLength_data();
    void opacityIsCorrectedForTheStepLength();
    void earlyTerminationStopsAtAlmostOpaque();
    void maximumIntensityFindsTheBrightVoxel();
    void averageIntensityIsScaledByMaxsum();
    void uniformVolumeKeepsItsValueUpToTheFaces_data();
    void uniformVolumeKeepsItsValueUpToTheFaces();
    void isosurfaceIsLitAndOpaque();
    void shadingLightsCompositing();
    void skippingChangesNoPixel_data();
    void skippingChangesNoPixel();
};

void TestRayCasting::opacityIsCorrectedForTheStepLength_data()
{
    QTest::addColumn<int>("stepmethod");
    QTest::addColumn<float>("steps");
    QTest::addColumn<float>("stepsize");
    QTest::newRow("50 steps") << 1 << 50.0f << 1.0f;
    QTest::newRow("200 steps") << 1 << 200.0f << 1.0f;
    QTest::newRow("800 steps") << 1 << 800.0f << 1.0f;
    QTest::newRow("half-voxel steps") << 0 << 200.0f << 0.5f;
    QTest::newRow("one-voxel steps") << 0 << 200.0f << 1.0f;
    QTest::newRow("two-voxel steps") << 0 << 200.0f << 2.0f;
}

void TestRayCasting::opacityIsCorrectedForTheStepLength()
{
    QFETCH(int, stepmethod);
    QFETCH(float, steps);
    QFETCH(float, stepsize);
    // 16 × 16 × 4 of any value under a constant colour with opacity 0.5 (as
    // stored, 127/255) per voxel: the centre ray crosses 4 voxels, so it
    // gathers 1 − (1 − α)⁴ whatever the sampling.
    Harness h(kWidth, kHeight);
    h.useVolume(uniformVolume(16, 16, 4, 3000));
    setConstant(h.doc.transferFunction3DView(), {1, 0.5f, 0, 1}, 60);
    h.doc.settings().stepsize3DButton = stepmethod;
    h.doc.settings().steps3DSlider = steps;
    h.doc.settings().stepsize3DSlider = stepsize;
    render(h, RenderMethods::Compositing3D);
    const Rgba8 c = h.pixel(h.readWindow(), kCentreX, kCentreY);

    const ColourTable::Bytes table = ColourTable::build(h.doc.transferFunction3DView());
    const double alpha = table[3] / 255.0;
    const double gathered = 1.0 - std::pow(1.0 - alpha, 4.0);
    const Rgba8 expected = {
        int(std::lround(table[0] * gathered)), int(std::lround(table[1] * gathered)),
        int(std::lround(table[2] * gathered)), int(std::lround(255 * gathered))};
    for (int k = 0; k < 4; ++k)
        QVERIFY2(std::abs(c[std::size_t(k)] - expected[std::size_t(k)]) <= 1,
                 qPrintable(QStringLiteral("channel %1: %2, expected %3")
                                .arg(k)
                                .arg(c[std::size_t(k)])
                                .arg(expected[std::size_t(k)])));
}

void TestRayCasting::earlyTerminationStopsAtAlmostOpaque()
{
    // 16³ at opacity 0.5 per voxel: 16 voxels would gather 1 − 2⁻¹⁶; the
    // ray stops at the first sample that reaches 0.99, so less is drawn.
    Harness h(kWidth, kHeight);
    h.useVolume(uniformVolume(16, 16, 16, 3000));
    setConstant(h.doc.transferFunction3DView(), {1, 1, 1, 1}, 60);
    h.doc.settings().steps3DSlider = 800;
    render(h, RenderMethods::Compositing3D);
    const int stopped = h.pixel(h.readWindow(), kCentreX, kCentreY)[3];
    h.view.setDisabledShortcuts(RayCastingPass::kNoEarlyTermination);
    const int full = h.pixel(h.readWindow(), kCentreX, kCentreY)[3];
    QCOMPARE(full, 255);
    QVERIFY2(stopped == 252 || stopped == 253, qPrintable(QString::number(stopped)));
}

void TestRayCasting::maximumIntensityFindsTheBrightVoxel()
{
    // Zeros but a 2³ block of 4095 in the middle of 16³: between the
    // block's voxel centres trilinear filtering is flat at 4095, so the ray
    // through the middle finds exactly that; a ray beside it finds 0.
    std::vector<std::uint16_t> v(16 * 16 * 16, 0);
    for (int k = 7; k <= 8; ++k)
        for (int j = 7; j <= 8; ++j)
            for (int i = 7; i <= 8; ++i)
                v[std::size_t(i + 16 * (j + 16 * k))] = 4095;
    Harness h(kWidth, kHeight);
    h.useVolume(volumeBlock(16, 16, 16, v));
    setRamp(h.doc.transferFunction3DView());
    h.doc.settings().steps3DSlider = 400;
    render(h, RenderMethods::MaximumIntensity3D);
    const std::vector<std::uint8_t> window = h.readWindow();

    const std::array<double, 4> c =
        tableAt(ColourTable::build(h.doc.transferFunction3DView()), unitValue(4095));
    const Rgba8 centre = h.pixel(window, kCentreX, kCentreY);
    QVERIFY2(std::abs(centre[0] - c[0] * c[3] / 255.0) <= 2,
             qPrintable(QString::number(centre[0])));
    QVERIFY(std::abs(centre[3] - c[3]) <= 2);
    QCOMPARE(h.pixel(window, kCentreX + 30, kCentreY), (Rgba8{0, 0, 0, 0}));
}

void TestRayCasting::averageIntensityIsScaledByMaxsum()
{
    // 16³: columns with x < 8 are full of 4095, those with x ≥ 8 only in
    // their lower half. maxsum is the full column's mean, so a full column
    // averages to 1 (sampling clamps to the edge voxels, so the faces keep
    // their value) and a half column to half of that.
    std::vector<std::uint16_t> v(16 * 16 * 16, 0);
    for (int k = 0; k < 16; ++k)
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                v[std::size_t(i + 16 * (j + 16 * k))] = (i < 8 || k < 8) ? 4095 : 0;
    Harness h(kWidth, kHeight);
    h.useVolume(volumeBlock(16, 16, 16, v));
    setRamp(h.doc.transferFunction3DView());
    h.doc.settings().steps3DSlider = 400;
    render(h, RenderMethods::AverageIntensity3D);
    const std::vector<std::uint8_t> window = h.readWindow();

    const ColourTable::Bytes table = ColourTable::build(h.doc.transferFunction3DView());
    const double full = tableAt(table, 1.0)[0];
    const double half = tableAt(table, 0.5)[0];
    // Columns 47 and 112 enter at x ≈ 4.4 and 11.6 voxels and stay in their half.
    const Rgba8 left = h.pixel(window, 47, kCentreY);
    const Rgba8 right = h.pixel(window, 112, kCentreY);
    QVERIFY2(std::abs(left[0] - full) <= 3,
             qPrintable(QStringLiteral("%1 vs %2").arg(left[0]).arg(full)));
    QVERIFY2(std::abs(right[0] - half) <= 3,
             qPrintable(QStringLiteral("%1 vs %2").arg(right[0]).arg(half)));
    QCOMPARE(left[3], 255); // shown at full strength
}

void TestRayCasting::uniformVolumeKeepsItsValueUpToTheFaces_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<float>("latitude");
    using namespace RenderMethods;
    QTest::newRow("maximum intensity, face on") << int(MaximumIntensity3D) << 0.0f;
    QTest::newRow("maximum intensity, turned") << int(MaximumIntensity3D) << 37.0f;
    QTest::newRow("average intensity, face on") << int(AverageIntensity3D) << 0.0f;
    QTest::newRow("average intensity, turned") << int(AverageIntensity3D) << 37.0f;
}

void TestRayCasting::uniformVolumeKeepsItsValueUpToTheFaces()
{
    QFETCH(int, method);
    QFETCH(float, latitude);
    // 12 × 10 × 8 of one value: every ray that enters the box shows that
    // value (the mean over maxsum: 1), on the box's outermost pixels too,
    // where the samples lie within half a voxel of a face.
    constexpr std::uint16_t kValue = 3000;
    Harness h(kWidth, kHeight);
    h.useVolume(uniformVolume(12, 10, 8, kValue));
    setRamp(h.doc.transferFunction3DView());
    h.doc.settings().steps3DSlider = 200;
    h.doc.settings().latitudeSlider = latitude;
    h.doc.settings().longitudeSlider = latitude / 2;
    render(h, method);
    const std::vector<std::uint8_t> window = h.readWindow();
    const std::vector<std::uint8_t> entries = h.readFrontTarget();
    const std::vector<std::uint8_t> exits = h.readBackTarget();

    const ColourTable::Bytes table = ColourTable::build(h.doc.transferFunction3DView());
    const bool maximum = method == RenderMethods::MaximumIntensity3D;
    const std::array<double, 4> c = tableAt(table, maximum ? unitValue(kValue) : 1.0);
    const Rgba8 expected =
        maximum ? Rgba8{int(std::lround(c[0] * c[3] / 255.0)), 0, 0, int(std::lround(c[3]))}
                : Rgba8{int(std::lround(c[0])), 0, 0, 255};
    // Every pixel whose ray crosses the box; a grazing one whose entry and
    // exit round to the same position has no ray and stays background.
    const auto crosses = [&](int x, int y) {
        const RayPosition in = decode(h.pixel(entries, x, y));
        const RayPosition out = decode(h.pixel(exits, x, y));
        return in.covered && out.covered &&
               std::tie(in.x, in.y, in.z) != std::tie(out.x, out.y, out.z);
    };
    int covered = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (!crosses(x, y))
                continue;
            ++covered;
            const Rgba8 p = h.pixel(window, x, y);
            QVERIFY2(std::abs(p[0] - expected[0]) <= 2 && std::abs(p[3] - expected[3]) <= 2,
                     qPrintable(QStringLiteral("(%1, %2): %3, %4; expected %5, %6")
                                    .arg(x)
                                    .arg(y)
                                    .arg(p[0])
                                    .arg(p[3])
                                    .arg(expected[0])
                                    .arg(expected[3])));
        }
    QVERIFY2(covered > 1000, qPrintable(QString::number(covered)));
}

namespace {

// A ball of radius 10 in 32³ under a constant grey whose opacity rises from
// 0 to 1 along the intensity range.
void useGreyBall(Harness& h)
{
    h.useVolume(ball(32, 10.0));
    auto points = std::make_shared<TransferFunction::PointList>();
    const Rgba grey{0.2f, 0.2f, 0.2f, 1};
    points->push_back({0, 0, grey});
    points->push_back({360, 120, grey});
    h.doc.transferFunction3DView().setPoints(points);
}

} // namespace

void TestRayCasting::isosurfaceIsLitAndOpaque()
{
    // A ball of radius 10 in 32³ with opacity rising with the value: the
    // surface is where the value reaches 0.5. Lit by the headlight: at the
    // middle the surface faces the eye, ambient + diffuse + specular gives
    // 0.2·c + c + 0.5; towards the rim it darkens.
    Harness h(kWidth, kHeight);
    useGreyBall(h);
    render(h, RenderMethods::Isosurface3D);
    const std::vector<std::uint8_t> window = h.readWindow();

    const double c = 51 / 255.0; // 0.2 as stored
    const double expected = (0.2 * c + c + 0.5) * 255.0;
    const Rgba8 middle = h.pixel(window, kCentreX, kCentreY);
    QVERIFY2(std::abs(middle[0] - expected) <= 4,
             qPrintable(QStringLiteral("%1 vs %2").arg(middle[0]).arg(expected)));
    QCOMPARE(middle[3], 255);
    int previous = middle[0];
    // The ball's silhouette is about 30 pixels from the middle.
    for (int dx = 6; dx <= 24; dx += 6) {
        const Rgba8 p = h.pixel(window, kCentreX + dx, kCentreY);
        QCOMPARE(p[3], 255);
        QVERIFY2(p[0] < previous, qPrintable(QStringLiteral("dx %1: %2").arg(dx).arg(p[0])));
        previous = p[0];
    }
    QCOMPARE(h.pixel(window, kCentreX + 50, kCentreY), (Rgba8{0, 0, 0, 0}));
}

void TestRayCasting::shadingLightsCompositing()
{
    Harness h(kWidth, kHeight);
    useGreyBall(h);
    render(h, RenderMethods::Compositing3D);
    const Rgba8 plain = h.pixel(h.readWindow(), kCentreX, kCentreY);
    render(h, RenderMethods::ShadedCompositing3D);
    const Rgba8 lit = h.pixel(h.readWindow(), kCentreX, kCentreY);
    // The same opacity, a brighter colour where the surface faces the light.
    QVERIFY(std::abs(lit[3] - plain[3]) <= 1);
    QVERIFY2(lit[0] > plain[0] + 60,
             qPrintable(QStringLiteral("%1 vs %2").arg(lit[0]).arg(plain[0])));
    QVERIFY(plain[0] <= 52);
}

void TestRayCasting::skippingChangesNoPixel_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("stepmethod"); // 1: `step` samples per ray; 0: `step` voxels apart
    QTest::addColumn<float>("step");
    QTest::addColumn<float>("latitude");
    QTest::addColumn<bool>("faces"); // two faces of the volume hold something too
    for (int m = 0; m < int(RenderMethods::kTitles3D.size()); ++m) {
        const char* title = RenderMethods::kTitles3D[std::size_t(m)];
        QTest::addRow("%s, 0.7-voxel steps", title) << m << 0 << 0.7f << 0.0f << false;
        // Oblique rays that end inside a brick of the ball's box.
        QTest::addRow("%s, 200 steps, turned", title) << m << 1 << 200.0f << 37.0f << false;
        // The bricks on the faces read the edge voxels beyond them.
        QTest::addRow("%s, 200 steps, turned, faces", title) << m << 1 << 200.0f << 37.0f << true;
        // Samples several bricks apart (most bricks hold none), and many
        // samples per brick: where a brick's run of samples ends.
        QTest::addRow("%s, 10 steps, turned", title) << m << 1 << 10.0f << 37.0f << false;
        QTest::addRow("%s, 0.1-voxel steps, turned, faces", title)
            << m << 0 << 0.1f << 37.0f << true;
    }
}

void TestRayCasting::skippingChangesNoPixel()
{
    QFETCH(int, method);
    QFETCH(int, stepmethod);
    QFETCH(float, step);
    QFETCH(float, latitude);
    QFETCH(bool, faces);
    // A small ball in a large empty volume: most bricks are exact zeros,
    // which the ramp leaves transparent, and skipping them (rays start and
    // end at the box of the bricks that hold something, and pass over
    // empty bricks inside it) must not move a single sample that is taken
    // nor change how many the mean counts.
    Harness h(4 * kWidth, 4 * kHeight);
    std::vector<std::uint16_t> v = ballVoxels(48, 6.0);
    if (faces)
        addFaceLayers(v, 48);
    h.useVolume(volumeBlock(48, 48, 48, v));
    setRamp(h.doc.transferFunction3DView());
    SettingsSet& s = h.doc.settings();
    s.stepsize3DButton = stepmethod;
    (stepmethod == 1 ? s.steps3DSlider : s.stepsize3DSlider) = step;
    s.latitudeSlider = latitude;
    s.longitudeSlider = latitude / 2;
    render(h, method);
    const std::vector<std::uint8_t> skipping = h.readWindow();
    h.view.setDisabledShortcuts(RayCastingPass::kNoEmptySpaceSkipping);
    const std::vector<std::uint8_t> plain = h.readWindow();
    QVERIFY(skipping == plain);
    // And the picture is not empty.
    QVERIFY(h.pixel(plain, 2 * kWidth, 2 * kHeight)[3] > 0);
}

QUENFAR_GL_TEST_MAIN(TestRayCasting)
#include "tst_ray_casting.moc"
