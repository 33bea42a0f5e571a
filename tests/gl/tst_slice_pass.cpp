// The 2D mode read back from the window: a slice of a gradient volume at
// known pixels, the aspect of the image for each viewing axis, the
// background beyond the volume, and the three projections along the axis.

#include "GlTestSupport.h"
#include "RayCastingPass.h"
#include "RenderMethods.h"
#include "SliceQuad.h"
#include "StrictGlTest.h"
#include "ViewNavigation.h"
#include "Volume.h"

#include <cmath>

using namespace gltest;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

void showSlice(Harness& h, int method, int direction)
{
    h.doc.settings().modusPopUp = 0;
    h.doc.settings().method2DPopUp = method;
    h.doc.settings().directionPopUp = direction;
    h.doc.settings().zoom2DSlider = 1;
    h.doc.settings().offsetX2DSlider = 0;
    h.doc.settings().offsetY2DSlider = 0;
    h.view.loadTransferFunction(nullptr);
}

// The texture coordinate at the centre of pixel `p` along one window axis.
double texCoordAt(const SliceQuad& q, int p, bool vertical)
{
    const SliceQuad::Vertex& a = q.vertices[0];
    const SliceQuad::Vertex& b = q.vertices[2];
    const double lo = vertical ? a.y : a.x;
    const double hi = vertical ? b.y : b.x;
    const double t0 = vertical ? a.t : a.s;
    const double t1 = vertical ? b.t : b.s;
    return t0 + (p + 0.5 - lo) / (hi - lo) * (t1 - t0);
}

SliceQuad quadOf(const Harness& h)
{
    SliceQuad::Input in;
    in.w = h.view.viewState().w;
    in.h = h.view.viewState().h;
    in.zoom = h.doc.settings().zoom2DSlider;
    in.direction = h.doc.settings().directionPopUp;
    in.volume = h.view.viewState().statistics();
    return SliceQuad::compute(in);
}

// The extent of the non-background pixels (alpha > 0) along the middle row
// and the middle column.
QSize imageExtent(const Harness& h, const std::vector<std::uint8_t>& window)
{
    int across = 0;
    int up = 0;
    for (int x = 0; x < kWidth; ++x)
        across += h.pixel(window, x, kHeight / 2)[3] > 0;
    for (int y = 0; y < kHeight; ++y)
        up += h.pixel(window, kWidth / 2, y)[3] > 0;
    return {across, up};
}

} // namespace

class TestSlicePass : public StrictGlTest {
    Q_OBJECT

private Q_SLOTS:

    void sliceOfAGradientShowsItsValues();
    void sliceDepthPicksTheLayer();
    void aspectFollowsTheViewingAxis_data();
    void sliceShowsTheVoxelTheReadoutNames_data();
    void sliceShowsTheVoxelTheReadoutNames();
    void aspectFollowsTheViewingAxis();
    void beyondTheVolumeIsBackground();
    void maximumIntensityAlongTheAxis();
    void averageIntensityIsScaledByMaxsum();
    void uniformVolumeKeepsItsValueUpToTheFaces_data();
    void uniformVolumeKeepsItsValueUpToTheFaces();
    void compositingRunsFromTheViewer_data();
    void compositingRunsFromTheViewer();
    void skippingChangesNoPixel_data();
    void skippingChangesNoPixel();
};

void TestSlicePass::sliceOfAGradientShowsItsValues()
{
    // 16 × 8 × 4, value 256·x + 128: across the image (axis 1: x right, y
    // up) the slice shows the ramp, through the grey ramp of the table.
    std::vector<std::uint16_t> v(16 * 8 * 4);
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 16; ++i)
                v[std::size_t(i + 16 * (j + 8 * k))] = std::uint16_t(256 * i + 128);
    Harness h(kWidth, kHeight);
    h.useVolume(volumeBlock(16, 8, 4, v));
    setRamp(h.doc.transferFunction2DView());
    showSlice(h, RenderMethods::Slice2D, 1);
    const std::vector<std::uint8_t> window = h.readWindow();

    const SliceQuad q = quadOf(h);
    const ColourTable::Bytes table = ColourTable::build(h.doc.transferFunction2DView());
    for (int px = 50; px <= 110; px += 6) {
        const double s = texCoordAt(q, px, false);
        const double voxel = s * 16.0 - 0.5; // texel-centre coordinate
        QVERIFY(voxel > 0 && voxel < 15);
        const double raw = 256.0 * voxel + 128.0;
        const double expected = tableAt(table, raw * 16.0 / 65535.0)[0];
        const Rgba8 c = h.pixel(window, px, kHeight / 2);
        QVERIFY2(std::abs(c[0] - expected) <= 2,
                 qPrintable(
                     QStringLiteral("pixel %1: %2, expected %3").arg(px).arg(c[0]).arg(expected)));
        QCOMPARE(c[3], 255); // the 2D colours are shown opaque
    }
}

void TestSlicePass::sliceDepthPicksTheLayer()
{
    // Layers of 1000·k + 500 along z; depth 0.375 of 4 layers is layer 1's
    // centre, depth 0.625 layer 2's.
    std::vector<std::uint16_t> v(8 * 8 * 4);
    for (int k = 0; k < 4; ++k)
        for (int n = 0; n < 64; ++n)
            v[std::size_t(n + 64 * k)] = std::uint16_t(1000 * k + 500);
    Harness h(kWidth, kHeight);
    h.useVolume(volumeBlock(8, 8, 4, v));
    setRamp(h.doc.transferFunction2DView());
    const ColourTable::Bytes table = ColourTable::build(h.doc.transferFunction2DView());
    for (const auto& [depth, raw] : {std::pair{0.375f, 1500}, std::pair{0.625f, 2500}}) {
        h.doc.settings().sliceSlider = depth;
        showSlice(h, RenderMethods::Slice2D, 1);
        const Rgba8 c = h.pixel(h.readWindow(), kWidth / 2, kHeight / 2);
        const double expected = tableAt(table, unitValue(std::uint16_t(raw)))[0];
        QVERIFY2(std::abs(c[0] - expected) <= 2,
                 qPrintable(QStringLiteral("%1 vs %2").arg(c[0]).arg(expected)));
    }
}

void TestSlicePass::aspectFollowsTheViewingAxis_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("across"); // voxels along the image's horizontal
    QTest::addColumn<int>("up");
    QTest::newRow("0: x and z") << 0 << 16 << 4;
    QTest::newRow("1: x and y") << 1 << 16 << 8;
    QTest::newRow("2: y and z") << 2 << 8 << 4;
}

void TestSlicePass::aspectFollowsTheViewingAxis()
{
    QFETCH(int, direction);
    QFETCH(int, across);
    QFETCH(int, up);
    Harness h(kWidth, kHeight);
    h.useVolume(uniformVolume(16, 8, 4, 2000));
    setRamp(h.doc.transferFunction2DView());
    showSlice(h, RenderMethods::Slice2D, direction);
    const QSize extent = imageExtent(h, h.readWindow());
    // One voxel covers as many pixels across as up: at zoom 1 the longer
    // axis spans half the square on the window's longer side (80 pixels of
    // 160), so a voxel is 80 / max(across, up) pixels.
    const double pixelsPerVoxel = 80.0 / std::max(across, up);
    QVERIFY2(std::abs(extent.width() - across * pixelsPerVoxel) <= 1.0,
             qPrintable(QStringLiteral("%1 across").arg(extent.width())));
    QVERIFY2(std::abs(extent.height() - up * pixelsPerVoxel) <= 1.0,
             qPrintable(QStringLiteral("%1 up").arg(extent.height())));
}

void TestSlicePass::sliceShowsTheVoxelTheReadoutNames_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<float>("depth"); // a voxel centre along the viewing axis
    QTest::addColumn<int>("across");  // voxels along the image's horizontal
    QTest::addColumn<int>("up");
    // The volume is 4 × 3 × 2.
    QTest::newRow("0: x and z, at y 1") << 0 << 0.5f << 4 << 2;
    QTest::newRow("1: x and y, at z 1") << 1 << 0.75f << 4 << 3;
    QTest::newRow("2: y and z, at x 1") << 2 << 0.375f << 3 << 2;
    QTest::newRow("7: as 1, at z 0") << 7 << 0.25f << 4 << 3;
    QTest::newRow("-1: as 1, at z 1") << -1 << 0.75f << 4 << 3;
}

void TestSlicePass::sliceShowsTheVoxelTheReadoutNames()
{
    QFETCH(int, direction);
    QFETCH(float, depth);
    QFETCH(int, across);
    QFETCH(int, up);
    // Every voxel its own value, 160 apart (about 10 steps of the grey ramp).
    std::vector<std::uint16_t> v(4 * 3 * 2);
    for (std::size_t n = 0; n < v.size(); ++n)
        v[n] = std::uint16_t(160 * n + 80);
    const QByteArray block = volumeBlock(4, 3, 2, v);
    const Volume volume = Volume::fromBlock(block);
    // Large enough that a pixel centre lies within 1/50 voxel of each voxel
    // centre: the linear filtering mixes in at most 2 % of a neighbour.
    constexpr int kW = 400;
    constexpr int kH = 300;
    Harness h(kW, kH);
    h.useVolume(block);
    setRamp(h.doc.transferFunction2DView());
    h.doc.settings().sliceSlider = depth;
    showSlice(h, RenderMethods::Slice2D, direction);
    const std::vector<std::uint8_t> window = h.readWindow();
    const ColourTable::Bytes table = ColourTable::build(h.doc.transferFunction2DView());

    SliceQuad::Input in;
    in.w = kW;
    in.h = kH;
    in.zoom = 1;
    in.direction = direction;
    in.volume = volume.statistics();
    const SliceQuad q = SliceQuad::compute(in);
    // The pixel beside voxel `n` of `count`'s centre, on the side of the
    // volume's middle.
    const auto pixelAt = [](int n, int count, std::int32_t p0, std::int32_t p1, float c0,
                            float c1) {
        const double centre = p0 + ((n + 0.5) / count - c0) / (c1 - c0) * (p1 - p0);
        return int(2 * n < count ? std::ceil(centre - 0.5) : std::floor(centre - 0.5));
    };
    for (int b = 0; b < up; ++b)
        for (int a = 0; a < across; ++a) {
            const int px = pixelAt(a, across, q.vertices[0].x, q.vertices[2].x, q.vertices[0].s,
                                   q.vertices[2].s);
            const int py =
                pixelAt(b, up, q.vertices[0].y, q.vertices[2].y, q.vertices[0].t, q.vertices[2].t);
            const QString readout = ViewNavigation::readout(volume, in, RenderMethods::Slice2D,
                                                            depth, QPointF(px + 0.5, py + 0.5));
            const QString value = readout.section(QStringLiteral(": "), 1);
            QVERIFY2(!value.isEmpty(), qPrintable(readout));
            const double expected = tableAt(table, unitValue(std::uint16_t(value.toUInt())))[0];
            const Rgba8 c = h.pixel(window, px, py);
            // Any other voxel is 10 or more away.
            QVERIFY2(std::abs(c[0] - expected) <= 3,
                     qPrintable(QStringLiteral("(%1, %2) %3: %4, expected %5")
                                    .arg(px)
                                    .arg(py)
                                    .arg(readout)
                                    .arg(c[0])
                                    .arg(expected)));
        }
}

void TestSlicePass::beyondTheVolumeIsBackground()
{
    Harness h(kWidth, kHeight);
    h.useVolume(uniformVolume(8, 8, 8, 0));
    setRamp(h.doc.transferFunction2DView());
    showSlice(h, RenderMethods::Slice2D, 1);
    const std::vector<std::uint8_t> window = h.readWindow();
    // Inside: the table's colour for 0, opaque black; outside: the clear colour.
    QCOMPARE(h.pixel(window, kWidth / 2, kHeight / 2), (Rgba8{0, 0, 0, 255}));
    QCOMPARE(h.pixel(window, 2, 2), (Rgba8{0, 0, 0, 0}));
    QCOMPARE(h.pixel(window, kWidth - 3, kHeight / 2), (Rgba8{0, 0, 0, 0}));
}

void TestSlicePass::maximumIntensityAlongTheAxis()
{
    // Zeros but two layers of 3000 at z = 5 and 6 of 16: along z every
    // pixel finds the layers' value (flat between their centres), while a
    // slice away from them shows 0.
    std::vector<std::uint16_t> v(16 * 16 * 16, 0);
    for (int k = 5; k <= 6; ++k)
        for (int n = 0; n < 256; ++n)
            v[std::size_t(n + 256 * k)] = 3000;
    Harness h(kWidth, kHeight);
    h.useVolume(volumeBlock(16, 16, 16, v));
    setRamp(h.doc.transferFunction2DView());
    h.doc.settings().steps2DSlider = 200;
    showSlice(h, RenderMethods::MaximumIntensity2D, 1);
    const Rgba8 projected = h.pixel(h.readWindow(), kWidth / 2, kHeight / 2);
    const double expected =
        tableAt(ColourTable::build(h.doc.transferFunction2DView()), unitValue(3000))[0];
    QVERIFY2(std::abs(projected[0] - expected) <= 2,
             qPrintable(QStringLiteral("%1 vs %2").arg(projected[0]).arg(expected)));

    h.doc.settings().sliceSlider = 0.9f;
    showSlice(h, RenderMethods::Slice2D, 1);
    QCOMPARE(h.pixel(h.readWindow(), kWidth / 2, kHeight / 2)[0], 0);
}

void TestSlicePass::averageIntensityIsScaledByMaxsum()
{
    // As in 3D: full columns for x < 8 average to maxsum (the faces keep
    // their value), half columns to half that.
    std::vector<std::uint16_t> v(16 * 16 * 16, 0);
    for (int k = 0; k < 16; ++k)
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                v[std::size_t(i + 16 * (j + 16 * k))] = (i < 8 || k < 8) ? 4095 : 0;
    Harness h(kWidth, kHeight);
    h.useVolume(volumeBlock(16, 16, 16, v));
    setRamp(h.doc.transferFunction2DView());
    h.doc.settings().steps2DSlider = 400;
    showSlice(h, RenderMethods::AverageIntensity2D, 1);
    const std::vector<std::uint8_t> window = h.readWindow();
    const ColourTable::Bytes table = ColourTable::build(h.doc.transferFunction2DView());
    // Columns 60 and 100 show x ≈ 4 and 12 voxels.
    const Rgba8 left = h.pixel(window, 60, kHeight / 2);
    const Rgba8 right = h.pixel(window, 100, kHeight / 2);
    QVERIFY2(std::abs(left[0] - tableAt(table, 1.0)[0]) <= 3, qPrintable(QString::number(left[0])));
    QVERIFY2(std::abs(right[0] - tableAt(table, 0.5)[0]) <= 3,
             qPrintable(QString::number(right[0])));
}

void TestSlicePass::uniformVolumeKeepsItsValueUpToTheFaces_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("direction");
    using namespace RenderMethods;
    for (int direction : {1, 2}) {
        QTest::addRow("slice at the face, axis %d", direction) << int(Slice2D) << direction;
        QTest::addRow("maximum intensity, axis %d", direction)
            << int(MaximumIntensity2D) << direction;
        QTest::addRow("average intensity, axis %d", direction)
            << int(AverageIntensity2D) << direction;
    }
}

void TestSlicePass::uniformVolumeKeepsItsValueUpToTheFaces()
{
    QFETCH(int, method);
    QFETCH(int, direction);
    // 6 × 5 × 4 of one value: every pixel of the image shows that value
    // (the mean over maxsum: 1), its outermost rows and columns too, where
    // the samples lie within half a voxel of a face; the slice sits on the
    // far face of the depth axis.
    constexpr std::uint16_t kValue = 3000;
    Harness h(kWidth, kHeight);
    h.useVolume(uniformVolume(6, 5, 4, kValue));
    setRamp(h.doc.transferFunction2DView());
    h.doc.settings().sliceSlider = 1.0f;
    h.doc.settings().steps2DSlider = 100;
    showSlice(h, method, direction);
    const std::vector<std::uint8_t> window = h.readWindow();

    const ColourTable::Bytes table = ColourTable::build(h.doc.transferFunction2DView());
    const bool averaged = method == RenderMethods::AverageIntensity2D;
    const double expected = tableAt(table, averaged ? 1.0 : unitValue(kValue))[0];
    const SliceQuad q = quadOf(h);
    int shown = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgba8 p = h.pixel(window, x, y);
            if (p[3] == 0)
                continue;
            ++shown;
            QVERIFY2(std::abs(p[0] - expected) <= 2,
                     qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(p[0])
                                    .arg(expected)));
        }
    // The pixels shown are the whole image, up to its edges.
    const int across =
        int(std::lround((q.vertices[2].x - q.vertices[0].x) / (q.vertices[2].s - q.vertices[0].s)));
    const int up =
        int(std::lround((q.vertices[2].y - q.vertices[0].y) / (q.vertices[2].t - q.vertices[0].t)));
    QVERIFY2(std::abs(shown - across * up) <= across + up,
             qPrintable(QStringLiteral("%1 of %2 × %3").arg(shown).arg(across).arg(up)));
}

void TestSlicePass::compositingRunsFromTheViewer_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("nearIsHigh"); // the viewer is at the axis' high end
    QTest::newRow("1: from high z") << 1 << true;
    QTest::newRow("2: from high x") << 2 << true;
    QTest::newRow("0: from low y") << 0 << false;
}

void TestSlicePass::compositingRunsFromTheViewer()
{
    QFETCH(int, direction);
    QFETCH(bool, nearIsHigh);
    // Two slabs of 64³ across the viewing axis, 4095 (red in the table) and
    // 2048 (green); whichever is in front covers much of the other, so the
    // picture is redder when the red slab is on the viewer's side than when
    // the volume is mirrored along the axis.
    constexpr int n = 64;
    const int depthAxis = direction == 0 ? 1 : direction == 1 ? 2 : 0;
    const auto redShare = [&](bool redAtHighEnd) {
        Harness h(kWidth, kHeight);
        h.useVolume(twoSlabVolume(n, depthAxis, redAtHighEnd));
        // Green up to 0.6, red from 0.75, at the editor's half height.
        auto points = std::make_shared<TransferFunction::PointList>();
        points->push_back({0, 60, {0, 1, 0, 1}});
        points->push_back({216, 60, {0, 1, 0, 1}});
        points->push_back({270, 60, {1, 0, 0, 1}});
        points->push_back({360, 60, {1, 0, 0, 1}});
        h.doc.transferFunction2DView().setPoints(points);
        showSlice(h, RenderMethods::Compositing2D, direction);
        const Rgba8 c = h.pixel(h.readWindow(), kWidth / 2, kHeight / 2);
        return double(c[0]) / std::max(1, c[0] + c[1]);
    };
    const double highRed = redShare(true);
    const double lowRed = redShare(false);
    const double nearRed = nearIsHigh ? highRed : lowRed;
    const double farRed = nearIsHigh ? lowRed : highRed;
    QVERIFY2(nearRed > 0.75 && farRed < 0.25,
             qPrintable(QStringLiteral("%1 vs %2").arg(nearRed).arg(farRed)));
}

void TestSlicePass::skippingChangesNoPixel_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("faces"); // two faces of the volume hold something too
    for (int m = 1; m < int(RenderMethods::kTitles2D.size()); ++m) {
        const char* title = RenderMethods::kTitles2D[std::size_t(m)];
        for (int d = 0; d < 3; ++d)
            QTest::addRow("%s, axis %d", title, d) << m << d << false;
        // The bricks on the faces read the edge voxels beyond them.
        QTest::addRow("%s, axis 2, faces", title) << m << 2 << true;
    }
}

void TestSlicePass::skippingChangesNoPixel()
{
    QFETCH(int, method);
    QFETCH(int, direction);
    QFETCH(bool, faces);
    // A ball off the middle in a mostly empty 48³: the projections skip the
    // empty bricks along the axis without moving a sample that is taken.
    // With faces, the layers x = 47 (across the axis 2 view, on the
    // viewer's side) and z = 0 (along it) hold a ramp along y too.
    std::vector<std::uint16_t> v(48 * 48 * 48, 0);
    for (int k = 0; k < 48; ++k)
        for (int j = 0; j < 48; ++j)
            for (int i = 0; i < 48; ++i) {
                const int r2 = (i - 20) * (i - 20) + (j - 26) * (j - 26) + (k - 30) * (k - 30);
                v[std::size_t(i + 48 * (j + 48 * k))] = r2 < 81 ? std::uint16_t(4095 - 40 * r2) : 0;
                if (faces && (i == 47 || k == 0))
                    v[std::size_t(i + 48 * (j + 48 * k))] = std::uint16_t(1000 + 2500 * j / 48);
            }
    Harness h(kWidth, kHeight);
    h.useVolume(volumeBlock(48, 48, 48, v));
    setRamp(h.doc.transferFunction2DView());
    h.doc.settings().steps2DSlider = 150;
    showSlice(h, method, direction);
    const std::vector<std::uint8_t> skipping = h.readWindow();
    h.view.setDisabledShortcuts(RayCastingPass::kNoEmptySpaceSkipping);
    const std::vector<std::uint8_t> plain = h.readWindow();
    QVERIFY(skipping == plain);
    int lit = 0;
    for (std::size_t p = 0; p < plain.size(); p += 4)
        lit += plain[p] > 0;
    QVERIFY(lit > 100);
}

QUENFAR_GL_TEST_MAIN(TestSlicePass)
#include "tst_slice_pass.moc"
