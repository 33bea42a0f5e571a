#include "BoxGeometry.h"
#include "RayCastingParameters.h"
#include "SettingsSet.h"
#include "SliceParameters.h"
#include "SliceQuad.h"
#include "VolumeStatistics.h"

#include <QTest>
#include <array>

namespace {

// The derived fields a load gives for X × Y × Z, with the loader's own
// single-precision divisions.
VolumeStatistics extents(float x, float y, float z)
{
    VolumeStatistics s;
    s.size_max = std::max({x, y, z});
    s.size_min = std::min({x, y, z});
    s.size_x = x / s.size_max;
    s.size_y = y / s.size_max;
    s.size_z = z / s.size_max;
    return s;
}

using Vec3 = std::array<float, 3>;

Vec3 vertex(const BoxGeometry::Vertices& table, int v)
{
    return {table[std::size_t(3 * v)], table[std::size_t(3 * v + 1)],
            table[std::size_t(3 * v + 2)]};
}

Vec3 minus(Vec3 a, Vec3 b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3 cross(Vec3 a, Vec3 b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

} // namespace

class TestPassGeometry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void boxCorners_data();
    void boxCorners();
    void facesAreWoundCounterClockwiseFromOutside();
    void sizeAndDimension_data();
    void sizeAndDimension();
    void rayCastingParameters();
    void stepsDropTheFraction_data();
    void stepsDropTheFraction();
    void sliceQuad_data();
    void sliceQuad();
    void sliceQuadHalfExtentsDifferByOneOnOddSides_data();
    void sliceQuadHalfExtentsDifferByOneOnOddSides();
    void sliceParameters();
};

void TestPassGeometry::boxCorners_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("z");
    QTest::addColumn<float>("ex");
    QTest::addColumn<float>("ey");
    QTest::addColumn<float>("ez");
    QTest::newRow("cube") << 64.0f << 64.0f << 64.0f << 1.0f << 1.0f << 1.0f;
    QTest::newRow("beetle 277x277x164") << 277.0f << 277.0f << 164.0f << 1.0f << 1.0f << 0.5920578f;
    QTest::newRow("100x200x300") << 100.0f << 200.0f << 300.0f << float(100.0f / 300.0f)
                                 << float(200.0f / 300.0f) << 1.0f;
}

void TestPassGeometry::boxCorners()
{
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, z);
    QFETCH(float, ex);
    QFETCH(float, ey);
    QFETCH(float, ez);
    const VolumeStatistics s = extents(x, y, z);
    const BoxGeometry::Vertices table = BoxGeometry::vertices(s.size_x, s.size_y, s.size_z);
    for (int v = 0; v < BoxGeometry::kVertexCount; ++v) {
        const std::array<int, 3> sign = BoxGeometry::cornerSigns(v);
        const Vec3 p = vertex(table, v);
        QCOMPARE(p[0], sign[0] * ex);
        QCOMPARE(p[1], sign[1] * ey);
        QCOMPARE(p[2], sign[2] * ez);
    }
}

void TestPassGeometry::facesAreWoundCounterClockwiseFromOutside()
{
    // Faces in order x−, x+, y−, y+, z−, z+; each quad's four corners lie on
    // its face, and the turn from edge to edge points out of the box.
    const BoxGeometry::Vertices table = BoxGeometry::vertices(1.0f, 0.75f, 0.5f);
    for (int face = 0; face < BoxGeometry::kFaceCount; ++face) {
        const int axis = face / 2;
        const float side = face % 2 ? 1.0f : -1.0f;
        const int first = face * BoxGeometry::kVerticesPerFace;
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(BoxGeometry::cornerSigns(first + k)[std::size_t(axis)], int(side));
            const Vec3 a = vertex(table, first + k);
            const Vec3 b = vertex(table, first + (k + 1) % 4);
            const Vec3 c = vertex(table, first + (k + 2) % 4);
            const Vec3 turn = cross(minus(b, a), minus(c, b));
            QVERIFY2(turn[std::size_t(axis)] * side > 0,
                     qPrintable(QStringLiteral("face %1").arg(face)));
        }
    }
}

void TestPassGeometry::sizeAndDimension_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("z");
    QTest::addColumn<float>("sz"); // third reciprocal
    QTest::newRow("cube") << 32.0f << 32.0f << 32.0f << 1.0f;
    QTest::newRow("beetle") << 277.0f << 277.0f << 164.0f << 1.6890243f;
}

void TestPassGeometry::sizeAndDimension()
{
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, z);
    QFETCH(float, sz);
    const VolumeStatistics s = extents(x, y, z);
    const BoxGeometry::Vec3 size = BoxGeometry::sizeReciprocals(s.size_x, s.size_y, s.size_z);
    QCOMPARE(size[0], 1.0f);
    QCOMPARE(size[1], 1.0f);
    QCOMPARE(size[2], sz);
    const BoxGeometry::Vec3 dims =
        BoxGeometry::datasetDimension(s.size_max, s.size_x, s.size_y, s.size_z);
    QCOMPARE(dims[0], x);
    QCOMPARE(dims[1], y);
    QCOMPARE(dims[2], z);
}

void TestPassGeometry::rayCastingParameters()
{
    SettingsSet settings = SettingsSet::defaults();
    settings.zoom3DSlider = 30;
    settings.offsetX3DSlider = 0.25f;
    settings.offsetY3DSlider = -0.5f;
    settings.latitudeSlider = 10;
    settings.longitudeSlider = 20;
    settings.orientationSlider = -30;
    settings.method3DPopUp = 4;
    settings.stepsize3DButton = 0;
    settings.stepsize3DSlider = 1.5f;
    VolumeStatistics volume = extents(277, 277, 164);
    volume.maxsum = 0.25f;

    const RayCastingParameters p = RayCastingParameters::compute(settings, 640, 480, volume);
    QCOMPARE(p.aspect, 1.3333334f);
    QCOMPARE(p.fovy, 30.0f);
    QCOMPARE(p.translateX, 0.25f);
    QCOMPARE(p.translateY, -0.5f);
    QCOMPARE(RayCastingParameters::kTranslateZ, -3.0f);
    QCOMPARE(p.latitude, 10.0f);
    QCOMPARE(p.longitude, 20.0f);
    QCOMPARE(p.orientation, -30.0f);
    QCOMPARE(p.width, 640);
    QCOMPARE(p.height, 480);
    QCOMPARE(p.method, 4);
    QCOMPARE(p.stepmethod, 0);
    QCOMPARE(p.stepsize, 1.5f);
    QCOMPARE(p.size_max, 277.0f);
    QCOMPARE(p.maxsum, 0.25f);
    QCOMPARE(p.size[2], 1.6890243f);
    QCOMPARE(p.dataset_dimension[2], 164.0f);
}

void TestPassGeometry::stepsDropTheFraction_data()
{
    QTest::addColumn<float>("slider");
    QTest::addColumn<int>("steps");
    QTest::newRow("40.7") << 40.7f << 40;
    QTest::newRow("200") << 200.0f << 200;
    QTest::newRow("0.9") << 0.9f << 0;
    QTest::newRow("huge saturates") << 1e30f << std::numeric_limits<std::int32_t>::max();
    QTest::newRow("NaN gives 0") << std::numeric_limits<float>::quiet_NaN() << 0;
}

void TestPassGeometry::stepsDropTheFraction()
{
    QFETCH(float, slider);
    QFETCH(int, steps);
    SettingsSet settings = SettingsSet::defaults();
    settings.steps3DSlider = slider;
    QCOMPARE(RayCastingParameters::compute(settings, 8, 8, extents(4, 4, 4)).steps, steps);
}

void TestPassGeometry::sliceQuad_data()
{
    QTest::addColumn<uint>("w");
    QTest::addColumn<uint>("h");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<float>("offsetX");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QList<float>>("volume");      // X, Y, Z
    QTest::addColumn<QList<int>>("centreAndHalf"); // cx, cy, ex, ey
    QTest::addColumn<float>("H");
    QTest::addColumn<QList<int>>("lowerLeftUpperRight"); // x0, y0, x1, y1
    QTest::addColumn<QList<float>>("texRange");          // s0, t0, s1, t1

    const QList<float> beetle = {277, 277, 164};
    const QList<float> cube = {50, 50, 50};
    QTest::newRow("800x600 beetle, axis 0")
        << 800u << 600u << 1.0f << 0.0f << 0 << beetle << QList<int>{400, 300, 675, 400}
        << 1.6890244f << QList<int>{-275, -100, 1075, 700}
        << QList<float>{-1.1890244f, -1.1890244f, 2.1890244f, 2.1890244f};
    QTest::newRow("800x600 beetle, axis 1")
        << 800u << 600u << 1.0f << 0.0f << 1 << beetle << QList<int>{400, 300, 675, 675}
        << 1.6890244f << QList<int>{-275, -375, 1075, 975}
        << QList<float>{-1.1890244f, -1.1890244f, 2.1890244f, 2.1890244f};
    QTest::newRow("600x800 cube, zoom 2")
        << 600u << 800u << 2.0f << 0.0f << 1 << cube << QList<int>{300, 400, 400, 400} << 0.5f
        << QList<int>{-100, 0, 700, 800} << QList<float>{0, 0, 1, 1};
    QTest::newRow("5x2 cube") << 5u << 2u << 1.0f << 0.0f << 1 << cube << QList<int>{2, 1, 2, 2}
                              << 1.0f << QList<int>{0, -1, 4, 3}
                              << QList<float>{-0.5f, -0.5f, 1.5f, 1.5f};
    QTest::newRow("6x3 cube") << 6u << 3u << 1.0f << 0.0f << 1 << cube << QList<int>{3, 1, 3, 2}
                              << 1.0f << QList<int>{0, -1, 6, 3}
                              << QList<float>{-0.5f, -0.5f, 1.5f, 1.5f};
    // 64 × 32 × 16: every axis has its own extent (1, 0.5, 0.25; c = 4).
    const QList<float> distinct = {64, 32, 16};
    QTest::newRow("800x600 64x32x16, axis 0")
        << 800u << 600u << 1.0f << 0.0f << 0 << distinct << QList<int>{400, 300, 1600, 400} << 4.0f
        << QList<int>{-1200, -100, 2000, 700} << QList<float>{-3.5f, -3.5f, 4.5f, 4.5f};
    QTest::newRow("800x600 64x32x16, axis 1")
        << 800u << 600u << 1.0f << 0.0f << 1 << distinct << QList<int>{400, 300, 1600, 800} << 4.0f
        << QList<int>{-1200, -500, 2000, 1100} << QList<float>{-3.5f, -3.5f, 4.5f, 4.5f};
    QTest::newRow("800x600 64x32x16, axis 2")
        << 800u << 600u << 1.0f << 0.0f << 2 << distinct << QList<int>{400, 300, 800, 400} << 2.0f
        << QList<int>{-400, -100, 1200, 700} << QList<float>{-1.5f, -1.5f, 2.5f, 2.5f};
    QTest::newRow("800x600 64x32x16, axis -1 does not stretch")
        << 800u << 600u << 1.0f << 0.0f << -1 << distinct << QList<int>{400, 300, 400, 400} << 1.0f
        << QList<int>{0, -100, 800, 700} << QList<float>{-0.5f, -0.5f, 1.5f, 1.5f};
    QTest::newRow("axis 3 does not stretch")
        << 800u << 600u << 2.0f << 0.0f << 3 << beetle << QList<int>{400, 300, 400, 400} << 0.5f
        << QList<int>{0, -100, 800, 700} << QList<float>{0, 0, 1, 1};
    QTest::newRow("offset moves the texture window")
        << 6u << 3u << 1.0f << 0.25f << 1 << cube << QList<int>{3, 1, 3, 2} << 1.0f
        << QList<int>{0, -1, 6, 3} << QList<float>{-0.25f, -0.5f, 1.75f, 1.5f};
}

void TestPassGeometry::sliceQuad()
{
    QFETCH(uint, w);
    QFETCH(uint, h);
    QFETCH(float, zoom);
    QFETCH(float, offsetX);
    QFETCH(int, direction);
    QFETCH(QList<float>, volume);
    QFETCH(QList<int>, centreAndHalf);
    QFETCH(float, H);
    QFETCH(QList<int>, lowerLeftUpperRight);
    QFETCH(QList<float>, texRange);

    SliceQuad::Input in;
    in.w = w;
    in.h = h;
    in.zoom = zoom;
    in.offsetX = offsetX;
    in.direction = direction;
    in.volume = extents(volume[0], volume[1], volume[2]);
    const SliceQuad q = SliceQuad::compute(in);

    QCOMPARE(int(q.cx), centreAndHalf[0]);
    QCOMPARE(int(q.cy), centreAndHalf[1]);
    QCOMPARE(q.ex, centreAndHalf[2]);
    QCOMPARE(q.ey, centreAndHalf[3]);
    QCOMPARE(q.H, H);

    const int x0 = lowerLeftUpperRight[0], y0 = lowerLeftUpperRight[1];
    const int x1 = lowerLeftUpperRight[2], y1 = lowerLeftUpperRight[3];
    const float s0 = texRange[0], t0 = texRange[1], s1 = texRange[2], t1 = texRange[3];
    const std::array<SliceQuad::Vertex, 4> expected = {
        {{x0, y0, s0, t0}, {x1, y0, s1, t0}, {x1, y1, s1, t1}, {x0, y1, s0, t1}}};
    for (std::size_t k = 0; k < 4; ++k) {
        QCOMPARE(q.vertices[k].x, expected[k].x);
        QCOMPARE(q.vertices[k].y, expected[k].y);
        QCOMPARE(q.vertices[k].s, expected[k].s);
        QCOMPARE(q.vertices[k].t, expected[k].t);
    }
}

void TestPassGeometry::sliceQuadHalfExtentsDifferByOneOnOddSides_data()
{
    QTest::addColumn<uint>("w");
    QTest::addColumn<uint>("h");
    QTest::addColumn<int>("exMinusEy");
    QTest::newRow("w > h, w even, h odd") << 8u << 5u << 1;
    QTest::newRow("w > h, both even") << 8u << 6u << 0;
    QTest::newRow("w < h, h even, w odd") << 5u << 8u << -1;
    QTest::newRow("w < h, both odd") << 5u << 9u << 0;
    QTest::newRow("square") << 7u << 7u << 0;
}

void TestPassGeometry::sliceQuadHalfExtentsDifferByOneOnOddSides()
{
    QFETCH(uint, w);
    QFETCH(uint, h);
    QFETCH(int, exMinusEy);
    SliceQuad::Input in;
    in.w = w;
    in.h = h;
    in.direction = 3; // no stretching
    in.volume = extents(8, 8, 8);
    const SliceQuad q = SliceQuad::compute(in);
    QCOMPARE(q.ex - q.ey, exMinusEy);
}

void TestPassGeometry::sliceParameters()
{
    SettingsSet settings = SettingsSet::defaults();
    settings.steps2DSlider = 100;
    settings.sliceSlider = 0.25f;
    settings.directionPopUp = 7;
    settings.method2DPopUp = 2;
    const SliceParameters p = SliceParameters::compute(settings, 0.5f);
    QCOMPARE(p.stepsize, 0.01f);
    QCOMPARE(p.depth, 0.25f);
    QCOMPARE(p.side, 7); // passed on even where the quad does not stretch
    QCOMPARE(p.method, 2);
    QCOMPARE(p.maxsum, 0.5f);
}

QTEST_APPLESS_MAIN(TestPassGeometry)
#include "tst_pass_geometry.moc"
