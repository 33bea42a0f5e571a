#include "BoxGeometry.h"
#include "RayCastingParameters.h"
#include "SettingsSet.h"
#include "SliceParameters.h"
#include "SliceQuad.h"
#include "ViewingDirection.h"
#include "VolumeStatistics.h"

#include <QTest>
#include <array>
#include <cmath>

namespace {

// The derived fields a load gives for X × Y × Z, with the loader's own
// single-precision divisions.
VolumeStatistics extents(float x, float y, float z)
{
    // The longest side becomes exactly 1 and the others fractions of it: 277 × 277 × 164 gives 1,
    // 1 and 164 / 277 = 0.592. At least one side has to be positive, or the division has no
    // meaning. Only the size fields are set here; a test that needs maxsum sets it itself.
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
    // The table is flat, three floats to a vertex: vertex 5 is at 15, 16 and 17.
    return {table[std::size_t(3 * v)], table[std::size_t(3 * v + 1)],
            table[std::size_t(3 * v + 2)]};
}

Vec3 minus(Vec3 a, Vec3 b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3 cross(Vec3 a, Vec3 b)
{
    // Right-handed: x cross y gives z. The winding test relies on this sign, since with the
    // operands swapped each face would seem to turn the other way.
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

} // namespace

class TestPassGeometry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void boxCorners_data();
    void boxCorners();
    void facesAreWoundCounterClockwiseFromOutside();
    void boxMapsOntoTheVolume_data();
    void boxMapsOntoTheVolume();
    void cubeFaceIsSquareInAnyWindow_data();
    void cubeFaceIsSquareInAnyWindow();
    void theBoxStaysBetweenTheClipPlanes();
    void stepsDropTheFraction_data();
    void stepsDropTheFraction();
    void sliceQuad_data();
    void sliceQuad();
    void sliceQuadHalfExtentsDifferByOneOnOddSides_data();
    void sliceQuadHalfExtentsDifferByOneOnOddSides();
    void sliceQuadShowsTheWholeImageUpright_data();
    void sliceQuadShowsTheWholeImageUpright();
    void viewingDirectionsAreNotMirrored();
    void sliceStepsCoverTheAxisOnce_data();
    void sliceStepsCoverTheAxisOnce();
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
    // 0.5920578 is 164 / 277, the short side measured against the longest.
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
        // Each corner is its sign times the extent, so the box is centred on the origin and
        // reaches from −1 to 1 along the longest side.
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
        // Two faces to an axis, the odd one on the positive side: face 3 is axis 1 with side 1, so
        // y+, and with four vertices to a face it starts at vertex 12.
        const int axis = face / 2;
        const float side = face % 2 ? 1.0f : -1.0f;
        const int first = face * BoxGeometry::kVerticesPerFace;
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(BoxGeometry::cornerSigns(first + k)[std::size_t(axis)], int(side));
            const Vec3 a = vertex(table, first + k);
            // The indices wrap within the face, so all four turns are checked, the ones across the
            // last and first corner included; a quad with crossed edges would fail at one of them.
            const Vec3 b = vertex(table, first + (k + 1) % 4);
            const Vec3 c = vertex(table, first + (k + 2) % 4);
            // The cross product of two successive edges points along the face's axis. Times the
            // side it is positive just when it points outwards: on x− the turn has to be negative,
            // and −1 makes it positive.
            const Vec3 turn = cross(minus(b, a), minus(c, b));
            QVERIFY2(turn[std::size_t(axis)] * side > 0,
                     qPrintable(QStringLiteral("face %1").arg(face)));
        }
    }
}

void TestPassGeometry::boxMapsOntoTheVolume_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("z");
    QTest::newRow("cube") << 32.0f << 32.0f << 32.0f;
    QTest::newRow("beetle") << 277.0f << 277.0f << 164.0f;
    QTest::newRow("100x200x300") << 100.0f << 200.0f << 300.0f;
    QTest::newRow("flat 1000x3x1") << 1000.0f << 3.0f << 1.0f;
}

void TestPassGeometry::boxMapsOntoTheVolume()
{
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, z);
    // "raypos" turns a corner v of the box into v·size/2 + 1/2: every corner
    // must land on the texture's corner of the same signs. "3d" measures a
    // ray in voxels as its texture-coordinate difference times
    // dataset_dimension: an edge must measure the volume's voxels along it
    // and the box's diagonal the volume's diagonal, so that a step length
    // in voxels means the same along every axis.
    VolumeStatistics volume = extents(x, y, z);
    const RayCastingParameters p =
        RayCastingParameters::compute(SettingsSet::defaults(), 64, 64, volume);
    const BoxGeometry::Vertices table =
        BoxGeometry::vertices(volume.size_x, volume.size_y, volume.size_z);
    for (int v = 0; v < BoxGeometry::kVertexCount; ++v) {
        const Vec3 corner = vertex(table, v);
        const std::array<int, 3> sign = BoxGeometry::cornerSigns(v);
        for (std::size_t a = 0; a < 3; ++a) {
            const float texture = corner[a] * p.size[a] * 0.5f + 0.5f;
            QVERIFY2(
                std::abs(texture - (sign[a] + 1) / 2.0f) <= 1e-6f,
                qPrintable(QStringLiteral("vertex %1 axis %2: %3").arg(v).arg(a).arg(texture)));
        }
    }
    // Whole voxel counts, exactly.
    QCOMPARE(p.dataset_dimension[0], x);
    QCOMPARE(p.dataset_dimension[1], y);
    QCOMPARE(p.dataset_dimension[2], z);
    const double diagonal =
        std::hypot(double(p.dataset_dimension[0]), double(p.dataset_dimension[1]),
                   double(p.dataset_dimension[2]));
    QCOMPARE(diagonal, std::hypot(double(x), double(y), double(z)));
}

namespace {

// A point of eye space on the window, as gluPerspective with the
// parameters' angle and aspect projects it: pixels from the lower left.
std::array<double, 2> onWindow(const RayCastingParameters& p, std::uint32_t w, std::uint32_t h,
                               const std::array<double, 3>& eye)
{
    const double f = 1.0 / std::tan(double(p.fovy) * M_PI / 360.0);
    const double ndcX = f / double(p.aspect) * eye[0] / -eye[2];
    const double ndcY = f * eye[1] / -eye[2];
    return {(ndcX + 1) / 2 * w, (ndcY + 1) / 2 * h};
}

} // namespace

void TestPassGeometry::cubeFaceIsSquareInAnyWindow_data()
{
    QTest::addColumn<uint>("w");
    QTest::addColumn<uint>("h");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<float>("offsetX");
    QTest::addColumn<float>("offsetY");
    QTest::newRow("640x480") << 640u << 480u << 45.0f << 0.0f << 0.0f;
    QTest::newRow("480x640") << 480u << 640u << 45.0f << 0.0f << 0.0f;
    QTest::newRow("odd 641x479, wide angle") << 641u << 479u << 120.0f << 0.0f << 0.0f;
    QTest::newRow("one row") << 1000u << 1u << 30.0f << 0.0f << 0.0f;
    QTest::newRow("one column") << 1u << 1000u << 30.0f << 0.0f << 0.0f;
    QTest::newRow("offset right and down") << 640u << 480u << 45.0f << 0.5f << -0.25f;
    QTest::newRow("offset left and up") << 640u << 480u << 5.0f << -2.0f << 2.0f;
}

void TestPassGeometry::cubeFaceIsSquareInAnyWindow()
{
    QFETCH(uint, w);
    QFETCH(uint, h);
    QFETCH(float, zoom);
    QFETCH(float, offsetX);
    QFETCH(float, offsetY);
    // Face on, a cube's front face covers as many pixels across as up in
    // any window, zoom3DSlider is the vertical angle of view in degrees
    // (the face, 2 high at distance 2, spans h / tan(zoom / 2) / 2 pixels),
    // and the 3D offsets move the face right (x) and up (y) on the window.
    SettingsSet settings = SettingsSet::defaults();
    settings.zoom3DSlider = zoom;
    settings.offsetX3DSlider = offsetX;
    settings.offsetY3DSlider = offsetY;
    const RayCastingParameters p =
        RayCastingParameters::compute(settings, w, h, extents(16, 16, 16));
    const double depth = RayCastingParameters::kTranslateZ + 1.0; // the face z = +1
    const auto corner = [&](double sx, double sy) {
        return onWindow(p, w, h, {p.translateX + sx, p.translateY + sy, depth});
    };
    const std::array<double, 2> low = corner(-1, -1);
    const std::array<double, 2> high = corner(1, 1);
    const double across = high[0] - low[0];
    const double up = high[1] - low[1];
    QVERIFY2(across > 0 && up > 0, qPrintable(QStringLiteral("%1, %2").arg(across).arg(up)));
    QVERIFY2(std::abs(across - up) <= 1e-5 * up,
             qPrintable(QStringLiteral("%1 across, %2 up").arg(across).arg(up)));
    const double angled = h / std::tan(double(zoom) * M_PI / 360.0) / 2;
    QVERIFY2(std::abs(up - angled) <= 1e-5 * angled,
             qPrintable(QStringLiteral("%1 up, expected %2").arg(up).arg(angled)));
    const std::array<double, 2> centre = corner(0, 0);
    const auto side = [](double offset, double shift) {
        return offset == 0 ? std::abs(shift) < 1e-9 : (offset > 0) == (shift > 0);
    };
    QVERIFY2(side(offsetX, centre[0] - w / 2.0), qPrintable(QString::number(centre[0])));
    QVERIFY2(side(offsetY, centre[1] - h / 2.0), qPrintable(QString::number(centre[1])));
}

void TestPassGeometry::theBoxStaysBetweenTheClipPlanes()
{
    // The box's longest side is 2, so every point of it lies within √3 of
    // its centre whatever the turn; the offsets move it across the view, not
    // along it. None of it may fall outside the near or the far plane.
    const BoxGeometry::Vertices cube = BoxGeometry::vertices(1, 1, 1);
    double radius = 0;
    for (int v = 0; v < BoxGeometry::kVertexCount; ++v) {
        const Vec3 c = vertex(cube, v);
        radius = std::max(radius, std::hypot(double(c[0]), double(c[1]), double(c[2])));
    }
    const double centre = -double(RayCastingParameters::kTranslateZ);
    QVERIFY2(centre - radius > double(RayCastingParameters::kNear),
             qPrintable(QString::number(centre - radius)));
    QVERIFY2(centre + radius < double(RayCastingParameters::kFar),
             qPrintable(QString::number(centre + radius)));
}

void TestPassGeometry::stepsDropTheFraction_data()
{
    QTest::addColumn<float>("slider");
    QTest::addColumn<int>("steps");
    QTest::newRow("40.7") << 40.7f << 40;
    QTest::newRow("200") << 200.0f << 200;
    QTest::newRow("0.9") << 0.9f << 0;
    // A plain cast of a float beyond the range of int is undefined in C++, and so is one of NaN.
    // These two rows pin down a defined result for both.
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
    // Worked through: the centre is 800 / 2 and 600 / 2, and half the longer side is 400. Divided
    // by the z extent 0.592 it gives 675.6, cut to 675, for ex, while ey stays 400. The corners
    // are the centre minus and plus these, so x runs from 400 − 675 = −275 to 1075. H is 1 / 0.592
    // = 1.689, and the texture runs from 0.5 − H to 0.5 + H.
    QTest::newRow("800x600 beetle, axis 0")
        << 800u << 600u << 1.0f << 0.0f << 0 << beetle << QList<int>{400, 300, 675, 400}
        << 1.6890244f << QList<int>{-275, -100, 1075, 700}
        << QList<float>{-1.1890244f, -1.1890244f, 2.1890244f, 2.1890244f};
    QTest::newRow("800x600 beetle, axis 1")
        << 800u << 600u << 1.0f << 0.0f << 1 << beetle << QList<int>{400, 300, 675, 675}
        << 1.6890244f << QList<int>{-275, -375, 1075, 975}
        << QList<float>{-1.1890244f, -1.1890244f, 2.1890244f, 2.1890244f};
    // The zoom divides H and leaves the quad alone: 1 / 2 = 0.5, so the texture runs from exactly
    // 0 to 1 over the same 400 pixels each way.
    QTest::newRow("600x800 cube, zoom 2")
        << 600u << 800u << 2.0f << 0.0f << 1 << cube << QList<int>{300, 400, 400, 400} << 0.5f
        << QList<int>{-100, 0, 700, 800} << QList<float>{0, 0, 1, 1};
    QTest::newRow("5x2 cube") << 5u << 2u << 1.0f << 0.0f << 1 << cube << QList<int>{2, 1, 2, 2}
                              << 1.0f << QList<int>{0, -1, 4, 3}
                              << QList<float>{-0.5f, -0.5f, 1.5f, 1.5f};
    // On odd sides the halves are cut to whole numbers: the centre is 3 / 2 = 1 in y, and ey is 1
    // plus half the difference of the sides, (6 − 3) / 2 = 1, so 2, against an ex of 3.
    QTest::newRow("6x3 cube") << 6u << 3u << 1.0f << 0.0f << 1 << cube << QList<int>{3, 1, 3, 2}
                              << 1.0f << QList<int>{0, -1, 6, 3}
                              << QList<float>{-0.5f, -0.5f, 1.5f, 1.5f};
    // 64 × 32 × 16: every axis has its own extent (1, 0.5, 0.25; c = 4).
    const QList<float> distinct = {64, 32, 16};
    // With three different extents a wrong choice of axis shows. Here ex is 400 / 0.25 = 1600 and
    // ey is 400 / 1; for axis 1 ey becomes 400 / 0.5 = 800, and for axis 2 ex is 800 and ey 400.
    QTest::newRow("800x600 64x32x16, axis 0")
        << 800u << 600u << 1.0f << 0.0f << 0 << distinct << QList<int>{400, 300, 1600, 400} << 4.0f
        << QList<int>{-1200, -100, 2000, 700} << QList<float>{-3.5f, -3.5f, 4.5f, 4.5f};
    QTest::newRow("800x600 64x32x16, axis 1")
        << 800u << 600u << 1.0f << 0.0f << 1 << distinct << QList<int>{400, 300, 1600, 800} << 4.0f
        << QList<int>{-1200, -500, 2000, 1100} << QList<float>{-3.5f, -3.5f, 4.5f, 4.5f};
    QTest::newRow("800x600 64x32x16, axis 2")
        << 800u << 600u << 1.0f << 0.0f << 2 << distinct << QList<int>{400, 300, 800, 400} << 2.0f
        << QList<int>{-400, -100, 1200, 700} << QList<float>{-1.5f, -1.5f, 2.5f, 2.5f};
    // Directions outside 0 to 2 are accepted and leave the quad square: both halves stay 400 and H
    // is 1 / zoom, whatever the extents.
    QTest::newRow("800x600 64x32x16, axis -1 does not stretch")
        << 800u << 600u << 1.0f << 0.0f << -1 << distinct << QList<int>{400, 300, 400, 400} << 1.0f
        << QList<int>{0, -100, 800, 700} << QList<float>{-0.5f, -0.5f, 1.5f, 1.5f};
    QTest::newRow("axis 3 does not stretch")
        << 800u << 600u << 2.0f << 0.0f << 3 << beetle << QList<int>{400, 300, 400, 400} << 0.5f
        << QList<int>{0, -100, 800, 700} << QList<float>{0, 0, 1, 1};
    // The offset is added to both ends of s, −0.5 + 0.25 and 1.5 + 0.25; t and the quad's corners
    // stay put.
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
    // The corners go round from the lower left by way of the lower right, so a quad with the right
    // corners in another order fails.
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
    // ex is 8 / 2 = 4 and ey is 5 / 2 + 3 / 2 = 2 + 1 = 3: two halves are cut, which loses a whole
    // pixel. With both sides even or both odd the difference is even, and the halves come out
    // equal.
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
    // Together with the cube below this leaves the rounding as the one source of a difference
    // between ex and ey.
    in.direction = 3; // no stretching
    in.volume = extents(8, 8, 8);
    const SliceQuad q = SliceQuad::compute(in);
    QCOMPARE(q.ex - q.ey, exMinusEy);
}

void TestPassGeometry::sliceQuadShowsTheWholeImageUpright_data()
{
    QTest::addColumn<uint>("w");
    QTest::addColumn<uint>("h");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QList<float>>("volume"); // X, Y, Z
    QTest::addColumn<int>("across");          // voxels along the image's horizontal
    QTest::addColumn<int>("up");
    const QList<float> distinct = {64, 32, 16};
    QTest::newRow("0: x across, z up") << 800u << 600u << 1.0f << 0 << distinct << 64 << 16;
    QTest::newRow("1: x across, y up") << 800u << 600u << 1.0f << 1 << distinct << 64 << 32;
    QTest::newRow("2: y across, z up") << 800u << 600u << 1.0f << 2 << distinct << 32 << 16;
    QTest::newRow("tall window, tall image")
        << 300u << 701u << 1.0f << 2 << QList<float>{5, 10, 40} << 10 << 40;
    QTest::newRow("zoom 2.5, beetle")
        << 640u << 480u << 2.5f << 1 << QList<float>{277, 277, 164} << 277 << 277;
    QTest::newRow("outside the table: square") << 800u << 600u << 1.0f << 3 << distinct << 1 << 1;
}

void TestPassGeometry::sliceQuadShowsTheWholeImageUpright()
{
    QFETCH(uint, w);
    QFETCH(uint, h);
    QFETCH(float, zoom);
    QFETCH(int, direction);
    QFETCH(QList<float>, volume);
    QFETCH(int, across);
    QFETCH(int, up);
    // Texture coordinates [0, 1]² are the whole slice. They must grow to
    // the right and upwards (the image is neither mirrored nor turned), sit
    // centred on the window without offsets, span zoom × half the window's
    // longer side along the image's longer axis, and give a voxel as many
    // pixels across as up.
    SliceQuad::Input in;
    in.w = w;
    in.h = h;
    in.zoom = zoom;
    in.direction = direction;
    in.volume = extents(volume[0], volume[1], volume[2]);
    const SliceQuad q = SliceQuad::compute(in);
    const SliceQuad::Vertex& lowerLeft = q.vertices[0];
    const SliceQuad::Vertex& lowerRight = q.vertices[1];
    const SliceQuad::Vertex& upperRight = q.vertices[2];
    const SliceQuad::Vertex& upperLeft = q.vertices[3];
    QVERIFY(lowerRight.x > lowerLeft.x && lowerRight.s > lowerLeft.s);
    QVERIFY(upperLeft.y > lowerLeft.y && upperLeft.t > lowerLeft.t);
    QCOMPARE(lowerRight.t, lowerLeft.t);
    QCOMPARE(upperLeft.s, lowerLeft.s);
    QCOMPARE(upperRight.x, lowerRight.x);
    QCOMPARE(upperRight.y, upperLeft.y);

    // The window pixels of the slice's edges.
    const auto pixel = [](double c, double c0, double c1, double p0, double p1) {
        return p0 + (c - c0) / (c1 - c0) * (p1 - p0);
    };
    const double left = pixel(0, lowerLeft.s, lowerRight.s, lowerLeft.x, lowerRight.x);
    const double right = pixel(1, lowerLeft.s, lowerRight.s, lowerLeft.x, lowerRight.x);
    const double bottom = pixel(0, lowerLeft.t, upperLeft.t, lowerLeft.y, upperLeft.y);
    const double top = pixel(1, lowerLeft.t, upperLeft.t, lowerLeft.y, upperLeft.y);
    const QString where =
        QStringLiteral("x %1 to %2, y %3 to %4").arg(left).arg(right).arg(bottom).arg(top);
    QVERIFY2(std::abs((left + right) / 2 - w / 2.0) <= 1, qPrintable(where));
    QVERIFY2(std::abs((bottom + top) / 2 - h / 2.0) <= 1, qPrintable(where));
    const double longer = std::max(right - left, top - bottom);
    QVERIFY2(std::abs(longer - zoom * std::max(w, h) / 2.0) <= 1, qPrintable(where));
    const double perVoxelAcross = (right - left) / across;
    const double perVoxelUp = (top - bottom) / up;
    // The half extents are whole pixels: up to a pixel over the image.
    QVERIFY2(std::abs(perVoxelAcross - perVoxelUp) * std::max(across, up) <= 1.5,
             qPrintable(where));
}

void TestPassGeometry::viewingDirectionsAreNotMirrored()
{
    // With the image's s axis to the right and t up, the viewer must be on
    // the side s × t points to, as in a right-handed frame; otherwise the
    // volume is shown mirrored. Projections walk from that side.
    for (const ViewingDirection& d : ViewingDirection::kTable) {
        std::array<int, 3> s{}, t{};
        s[std::size_t(d.s)] = 1;
        t[std::size_t(d.t)] = 1;
        const std::array<int, 3> normal = {s[1] * t[2] - s[2] * t[1], s[2] * t[0] - s[0] * t[2],
                                           s[0] * t[1] - s[1] * t[0]};
        QCOMPARE(normal[std::size_t(d.depth)], d.fromHighSide ? 1 : -1);
    }
}

void TestPassGeometry::sliceStepsCoverTheAxisOnce_data()
{
    QTest::addColumn<float>("steps");
    QTest::newRow("the least, 1") << 1.0f;
    QTest::newRow("3") << 3.0f;
    QTest::newRow("the default, 200") << 200.0f;
    QTest::newRow("333") << 333.0f;
    QTest::newRow("the most, 1000") << 1000.0f;
}

void TestPassGeometry::sliceStepsCoverTheAxisOnce()
{
    QFETCH(float, steps);
    // The projections sample u = (i + 1/2)·stepsize for u < 1, in single
    // precision as "2d" does: steps2DSlider samples, at the centres of as
    // many equal parts of the axis.
    SettingsSet settings = SettingsSet::defaults();
    settings.steps2DSlider = steps;
    const float h = SliceParameters::compute(settings, 1).stepsize;
    int count = 0;
    while ((float(count) + 0.5f) * h < 1.0f)
        ++count;
    QCOMPARE(count, int(steps));
    QVERIFY(std::abs(0.5f * h + (float(count) - 0.5f) * h - 1.0f) <= 1e-5f);
}

QTEST_APPLESS_MAIN(TestPassGeometry)
#include "tst_pass_geometry.moc"
