/*
 * Tests the arithmetic that turns pointer drags, wheel steps and pointer positions into view
 * settings and readout text, without opening a window. Most 2D tests build a SliceQuad::Input with
 * view(), pass it through a ViewNavigation function, and recompute the quad with
 * SliceQuad::compute() to see where the slice lands. Pan and zoom are judged by one rule: the
 * texture coordinate under the pointer must be the same before and after. The readout tests rely
 * on a small volume whose voxel values spell out their own position, so a wrong axis or index
 * shows up in the number.
 */
#include "SliceQuad.h"
#include "ViewNavigation.h"
#include "Volume.h"
#include "VolumeFixtures.h"

#include <QTest>
#include <cmath>

// Needed for view inputs to be a column of the data tables.
Q_DECLARE_METATYPE(SliceQuad::Input)

using Range = ViewNavigation::Range;

namespace {

// Both ends belong to the range although they are the same angle; the wrap tests fix which of them
// a value ends up on.
constexpr Range kTurn{-180, 180};
constexpr Range kOffsets2D{-1, 1};
constexpr Range kOffsets3D{-2, 2};
constexpr Range kZoom2D{0.25f, 10};
constexpr Range kFieldOfView{5, 120};

// 4 × 2 × 3 voxels, each holding x + 10·y + 100·z, except one bright voxel
// at (2, 1, 2).
Volume numberedVolume()
{
    std::vector<std::uint16_t> voxels;
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                voxels.push_back(std::uint16_t(x + 10 * y + 100 * z));
    // With x running fastest, then y, then z, the index is 2 + 4 · (1 + 2 · 2) = 22. The bright
    // value replaces 212 there, so the maximum and mean of a column through it stand out from its
    // neighbours'.
    voxels[2 + 4 * (1 + 2 * 2)] = 4095;
    return Volume::fromBlock(volumeBlock(4, 2, 3, voxels));
}

// Builds a view of the numbered volume, so the proportions of the slice are those of 4 × 2 × 3
// voxels in each test. Fields not set here keep the defaults of SliceQuad::Input.
SliceQuad::Input view(std::uint32_t w, std::uint32_t h, float zoom, float offsetX, float offsetY,
                      int direction)
{
    SliceQuad::Input in;
    in.w = w;
    in.h = h;
    in.zoom = zoom;
    in.offsetX = offsetX;
    in.offsetY = offsetY;
    in.direction = direction;
    in.volume = numberedVolume().statistics();
    return in;
}

// The texture coordinates the rasteriser gives a point of the quad: linear
// between the corners' (an orthographic, axis-aligned quad).
QPointF rasterised(const SliceQuad::Input& in, QPointF p)
{
    const SliceQuad q = SliceQuad::compute(in);
    // Opposite corners, which differ in both x and y; two neighbours would make one of the
    // divisions below a division by zero. The drawable must not be empty for the same reason.
    const auto& a = q.vertices[0];
    const auto& b = q.vertices[2];
    return {a.s + (p.x() - a.x) / (b.x - a.x) * (b.s - a.s),
            a.t + (p.y() - a.y) / (b.y - a.y) * (b.t - a.t)};
}

// An absolute tolerance, used both for texture coordinates and for device pixels.
bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-5 && std::abs(a.y() - b.y()) < 1e-5;
}

// Nine significant digits, so that a difference just above the tolerance of near() still shows in
// a failure message, even for coordinates in the hundreds.
QByteArray text(QPointF p)
{
    return QByteArray::number(p.x(), 'g', 9) + ", " + QByteArray::number(p.y(), 'g', 9);
}

} // namespace

// The tests share no members and need no set-up, so they may be reordered or run one at a time.
class TestViewNavigation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pointerToDevicePixels_data();
    void pointerToDevicePixels();
    void wrap_data();
    void wrap();
    void rotateByDrag_data();
    void rotateByDrag();
    void shift3D_data();
    void shift3D();
    void zoom3D_data();
    void zoom3D();
    void panKeepsThePointUnderThePointer_data();
    void panKeepsThePointUnderThePointer();
    void panStopsAtTheOffsetRange();
    void zoomKeepsTheTexturePositionUnderThePointer_data();
    void zoomKeepsTheTexturePositionUnderThePointer();
    void fitZoomShowsTheWholeSlice_data();
    void fitZoomShowsTheWholeSlice();
    void fitZoomStaysInItsRange();
    void readout_data();
    void readout();
    void readoutWithoutVoxelsOrQuadIsEmpty();
};

void TestViewNavigation::pointerToDevicePixels_data()
{
    QTest::addColumn<QPointF>("logical");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QPointF>("pixelCentre");
    // A drawable 200 device pixels high.
    QTest::newRow("top left") << QPointF(0, 0) << 1.0 << QPointF(0, 200) << QPointF(0.5, 199.5);
    QTest::newRow("bottom row") << QPointF(3, 199.5) << 1.0 << QPointF(3, 0.5) << QPointF(3.5, 0.5);
    // 10.3 · 2 = 20.6 and 200 - 25 · 2 = 150, since device y counts up from the bottom. The centre
    // belongs to the row counted from the top: row 50 has its centre at 50.5 from the top, which
    // is 149.5 from the bottom. Rounding after the flip would give 150.5.
    QTest::newRow("ratio 2") << QPointF(10.3, 25) << 2.0 << QPointF(20.6, 150)
                             << QPointF(20.5, 149.5);
    QTest::newRow("ratio 2, last row")
        << QPointF(0, 99.9) << 2.0 << QPointF(0, 0.2) << QPointF(0.5, 0.5);
}

void TestViewNavigation::pointerToDevicePixels()
{
    QFETCH(QPointF, logical);
    QFETCH(double, ratio);
    QFETCH(QPointF, point);
    QFETCH(QPointF, pixelCentre);
    // Compared with a tolerance because products such as 99.9 · 2 are not exact in binary.
    QVERIFY2(near(ViewNavigation::devicePoint(logical, ratio, 200), point),
             text(ViewNavigation::devicePoint(logical, ratio, 200)));
    QCOMPARE(ViewNavigation::devicePixelCentre(logical, ratio, 200), pixelCentre);
}

void TestViewNavigation::wrap_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("wrapped");
    QTest::newRow("inside") << 12.5f << 12.5f;
    QTest::newRow("upper end") << 180.f << 180.f;
    QTest::newRow("lower end") << -180.f << -180.f;
    QTest::newRow("past the upper end") << 181.f << -179.f;
    QTest::newRow("past the lower end") << -181.f << 179.f;
    // 540 - 360 = 180 would be in range too, but the expected result is the lower end. Only a
    // value that is already inside, like 180 itself, keeps the upper end.
    QTest::newRow("a turn and a half") << 540.f << -180.f;
    // -1000 + 3 · 360 = 80, so a single correction by one turn is not enough.
    QTest::newRow("several turns down") << -1000.f << 80.f;
}

void TestViewNavigation::wrap()
{
    QFETCH(float, value);
    QFETCH(float, wrapped);
    QCOMPARE(ViewNavigation::wrap(value, kTurn), wrapped);
}

void TestViewNavigation::rotateByDrag_data()
{
    QTest::addColumn<float>("longitude");
    QTest::addColumn<float>("latitude");
    QTest::addColumn<QPointF>("drag"); // logical pixels, y down
    QTest::addColumn<float>("newLongitude");
    QTest::addColumn<float>("newLatitude");
    // Half a degree for each logical pixel: 10 pixels give 5°. Dragging down raises the latitude,
    // as the next row shows with 10 + 8 / 2 = 14.
    QTest::newRow("right") << 0.f << 0.f << QPointF(10, 0) << 5.f << 0.f;
    QTest::newRow("left and down") << 30.f << 10.f << QPointF(-20, 8) << 20.f << 14.f;
    // 170 + 15 = 185 is past the end and becomes -175.
    QTest::newRow("longitude wraps") << 170.f << 0.f << QPointF(30, 0) << -175.f << 0.f;
    QTest::newRow("latitude wraps") << 0.f << -175.f << QPointF(0, -20) << 0.f << 175.f;
    // Upside down, the longitude axis points down the screen.
    QTest::newRow("upside down") << 0.f << -180.f << QPointF(10, 0) << -5.f << -180.f;
    // At latitude 100 the view is already tipped past 90°, so a drag to the left adds to the
    // longitude instead of taking from it.
    QTest::newRow("past the side") << 0.f << 100.f << QPointF(-10, 0) << 5.f << 100.f;
}

void TestViewNavigation::rotateByDrag()
{
    QFETCH(float, longitude);
    QFETCH(float, latitude);
    QFETCH(QPointF, drag);
    QFETCH(float, newLongitude);
    QFETCH(float, newLatitude);
    const ViewNavigation::Rotation r =
        ViewNavigation::rotateByDrag({longitude, latitude}, drag, kTurn, kTurn);
    QCOMPARE(r.longitude, newLongitude);
    QCOMPARE(r.latitude, newLatitude);
}

void TestViewNavigation::shift3D_data()
{
    QTest::addColumn<QPointF>("drag"); // device pixels, y down
    QTest::addColumn<std::uint32_t>("h");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    // 90° at the box's distance of 3: the view is 6 units high, 0.01 per
    // pixel of a 600-pixel drawable.
    QTest::newRow("right and up") << QPointF(50, -20) << 600u << 0.5f << 0.2f;
    QTest::newRow("left and down") << QPointF(-30, 40) << 600u << -0.3f << -0.4f;
    // The drag would give 10 and -10, and each axis stops at its own limit of 2. A drag down gives
    // a negative shift, since y is down in the drag and up in the offset.
    QTest::newRow("clamped") << QPointF(1000, 1000) << 600u << 2.f << -2.f;
    // With a height of 0 there is no size for a pixel, so the offset has to stay as it was instead
    // of being divided by zero.
    QTest::newRow("empty drawable") << QPointF(50, 50) << 0u << 0.f << 0.f;
}

void TestViewNavigation::shift3D()
{
    QFETCH(QPointF, drag);
    QFETCH(std::uint32_t, h);
    QFETCH(float, x);
    QFETCH(float, y);
    // Starts from no offset, so the result is the drag's own contribution, at the 90° field of
    // view that makes a pixel 0.01 units.
    const ViewNavigation::Offset o = ViewNavigation::shift3D({0, 0}, drag, h, 90, kOffsets3D);
    QVERIFY2(std::abs(o.x - x) < 1e-5f && std::abs(o.y - y) < 1e-5f,
             qPrintable(QStringLiteral("%1, %2").arg(o.x).arg(o.y)));
}

void TestViewNavigation::zoom3D_data()
{
    QTest::addColumn<float>("fovy");
    QTest::addColumn<double>("angleDelta");
    QTest::addColumn<float>("zoomed");
    // A wheel notch is 120 units of angle delta and changes the field of view by 2.5°. Parts of a
    // notch count in proportion: 60 units give 45 - 1.25 = 43.75.
    QTest::newRow("a notch away zooms in") << 45.f << 120.0 << 42.5f;
    QTest::newRow("two notches back") << 45.f << -240.0 << 50.f;
    QTest::newRow("half a notch") << 45.f << 60.0 << 43.75f;
    // 6 - 5 = 1 would be below the range, so the result is its minimum.
    QTest::newRow("stops at the narrowest") << 6.f << 240.0 << 5.f;
    QTest::newRow("stops at the widest") << 119.f << -120.0 << 120.f;
}

void TestViewNavigation::zoom3D()
{
    QFETCH(float, fovy);
    QFETCH(double, angleDelta);
    QFETCH(float, zoomed);
    QCOMPARE(ViewNavigation::zoom3D(fovy, angleDelta, kFieldOfView), zoomed);
}

void TestViewNavigation::panKeepsThePointUnderThePointer_data()
{
    QTest::addColumn<SliceQuad::Input>("start");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    // Each row moves the pointer along both axes and must stay clear of the offset limits: once an
    // offset is clamped, the point can no longer follow the pointer. That case has a test of its
    // own below.
    QTest::newRow("side 0, wide window")
        << view(300, 200, 1.8f, 0, 0, 0) << QPointF(150, 100) << QPointF(170.5, 80.25);
    QTest::newRow("side 1, tall window")
        << view(200, 320, 2.5f, 0.1f, -0.2f, 1) << QPointF(20, 300) << QPointF(5, 310);
    QTest::newRow("side 2, zoomed far in")
        << view(257, 255, 9.f, -0.5f, 0.3f, 2) << QPointF(128.5, 127.5) << QPointF(60, 200);
    QTest::newRow("other side, no stretch")
        << view(100, 100, 1, 0, 0, 7) << QPointF(10, 10) << QPointF(30, 25);
}

void TestViewNavigation::panKeepsThePointUnderThePointer()
{
    QFETCH(SliceQuad::Input, start);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    const SliceQuad::Input panned = ViewNavigation::pan2D(start, from, to, kOffsets2D);
    // Each drag has a part in x and in y, so an unchanged offset means that one axis was ignored.
    QVERIFY(panned.offsetX != start.offsetX);
    QVERIFY(panned.offsetY != start.offsetY);
    QCOMPARE(panned.zoom, start.zoom);
    // The point grabbed at "from" in the old view has to lie under "to" in the new one.
    const QPointF before = rasterised(start, from);
    const QPointF after = rasterised(panned, to);
    QVERIFY2(near(before, after), text(before) + " / " + text(after));
}

void TestViewNavigation::panStopsAtTheOffsetRange()
{
    // Far to the left: the image would have to go further right than the
    // offsets allow.
    const SliceQuad::Input start = view(300, 200, 1, 0.5f, 0, 1);
    const SliceQuad::Input panned =
        ViewNavigation::pan2D(start, QPointF(150, 100), QPointF(-5000, 100), kOffsets2D);
    QCOMPARE(panned.offsetX, 1.f);
    // The pointer kept its height, so clamping one axis must not disturb the other.
    QCOMPARE(panned.offsetY, 0.f);
}

void TestViewNavigation::zoomKeepsTheTexturePositionUnderThePointer_data()
{
    QTest::addColumn<SliceQuad::Input>("start");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<double>("angleDelta");
    QTest::addColumn<float>("zoom");
    // A notch multiplies the zoom by 1.1, so steps multiply up: three notches out from 2 give 2 /
    // 1.331, about 1.503.
    QTest::newRow("a notch in") << view(300, 200, 1.8f, 0, 0, 0) << QPointF(40.5, 150.5) << 120.0
                                << float(double(1.8f) * 1.1);
    QTest::newRow("three notches out") << view(200, 320, 2.f, 0.1f, -0.1f, 1) << QPointF(120, 30)
                                       << -360.0 << float(2 / (1.1 * 1.1 * 1.1));
    QTest::newRow("at the centre")
        << view(256, 256, 1, 0, 0, 2) << QPointF(128, 128) << 120.0 << 1.1f;
    // Two notches would give 9.5 · 1.21 = 11.495, which is cut to 10. The offsets must follow the
    // zoom actually reached, not the one asked for, or the texture position slips away from the
    // pointer.
    QTest::newRow("stops at the largest")
        << view(256, 256, 9.5f, 0, 0, 2) << QPointF(10, 200) << 240.0 << 10.f;
}

void TestViewNavigation::zoomKeepsTheTexturePositionUnderThePointer()
{
    QFETCH(SliceQuad::Input, start);
    QFETCH(QPointF, at);
    QFETCH(double, angleDelta);
    QFETCH(float, zoom);
    const SliceQuad::Input zoomed =
        ViewNavigation::zoom2D(start, at, angleDelta, kZoom2D, kOffsets2D);
    QCOMPARE(zoomed.zoom, zoom);
    // The pointer stays put while the zoom changes, so both readings are taken at the same pixel.
    const QPointF before = rasterised(start, at);
    const QPointF after = rasterised(zoomed, at);
    QVERIFY2(near(before, after), text(before) + " / " + text(after));
}

void TestViewNavigation::fitZoomShowsTheWholeSlice_data()
{
    // The numbered volume is 4 × 2 × 3: each direction shows another aspect.
    QTest::addColumn<SliceQuad::Input>("in");
    // This row starts zoomed and off centre; the result must fill the drawable all the same, so
    // the fit may not build on the zoom it is given.
    QTest::newRow("landscape, x and y") << view(800, 600, 1.8f, 0.3f, -0.2f, 1);
    QTest::newRow("portrait, x and z") << view(600, 800, 1, 0, 0, 0);
    QTest::newRow("tall, y and z") << view(300, 1000, 1, 0, 0, 2);
    QTest::newRow("wide, unstretched") << view(1000, 300, 1, 0, 0, 7);
    QTest::newRow("odd sizes") << view(641, 479, 1, 0, 0, 1);
}

void TestViewNavigation::fitZoomShowsTheWholeSlice()
{
    QFETCH(SliceQuad::Input, in);
    SliceQuad::Input fitted = in;
    fitted.zoom = ViewNavigation::fitZoom2D(in, kZoom2D);
    // fitZoom2D() returns a zoom only. The slice is centred just when the offsets are zero too, so
    // a caller has to reset them as done here.
    fitted.offsetX = fitted.offsetY = 0;
    // Where the slice's corners (s, t = 0 and 1) fall in device pixels.
    const SliceQuad q = SliceQuad::compute(fitted);
    const auto& a = q.vertices[0];
    const auto& b = q.vertices[2];
    // The inverse of rasterised(): from a texture coordinate to a device pixel. The quad's corners
    // need not have texture coordinates 0 and 1, so the slice's edges are found along the line
    // through them.
    const auto pixelX = [&](double s) { return a.x + (s - a.s) / (b.s - a.s) * (b.x - a.x); };
    const auto pixelY = [&](double t) { return a.y + (t - a.t) / (b.t - a.t) * (b.y - a.y); };
    const double left = pixelX(0), right = pixelX(1), bottom = pixelY(0), top = pixelY(1);
    // Inside the drawable, centred, and as large as fits with a small
    // border: one side takes 95 % of the drawable's, within a pixel.
    QVERIFY2(left >= 0 && right <= in.w && bottom >= 0 && top <= in.h,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(left).arg(right).arg(bottom).arg(top)));
    // The sums equal the drawable's sides when the slice is centred; a difference of 2 means that
    // the middle is one pixel off.
    QVERIFY(std::abs((left + right) - in.w) <= 2 && std::abs((bottom + top) - in.h) <= 2);
    const double width = right - left, height = top - bottom;
    // Which side is the limit depends on the shapes. In an 800 × 600 drawable the 4 × 2 slice
    // becomes 760 × 380: the width reaches its 95 % and the height stays short of 570.
    QVERIFY2(std::abs(width - 0.95 * in.w) <= 1 || std::abs(height - 0.95 * in.h) <= 1,
             qPrintable(QStringLiteral("%1 × %2").arg(width).arg(height)));
}

void TestViewNavigation::readout_data()
{
    QTest::addColumn<SliceQuad::Input>("view");
    QTest::addColumn<int>("method");
    QTest::addColumn<float>("depth");
    QTest::addColumn<QPointF>("pixel"); // a pixel centre, device pixels
    QTest::addColumn<QString>("expected");
    // 100 × 100 pixels: the volume's 4 × 2 × 3 voxels are 25 pixels square.
    // Side 0 at zoom 2: x over columns 0…99, z over rows 12.5…87.5.
    const SliceQuad::Input side0 = view(100, 100, 2, 0, 0, 0);
    // Exactly on the lower edge of the slice: the edge itself still counts as inside, while the
    // row at 11.5 further down reads as empty.
    QTest::newRow("side 0, first voxel")
        << side0 << 0 << 0.f << QPointF(0.5, 12.5) << QStringLiteral("Voxel x 0, y 0, z 0: 0");
    // x is 30.5 / 25, so column 1; z is (50.5 - 12.5) / 25 = 1.52, so 1; depth 0.5 of two voxels
    // gives y 1. The value is 1 + 10 + 100 = 111.
    QTest::newRow("side 0, inside")
        << side0 << 0 << 0.5f << QPointF(30.5, 50.5) << QStringLiteral("Voxel x 1, y 1, z 1: 111");
    // Depth 1 would give y = 2 and the upper edge z = 3, both one past the end, so they have to be
    // held at the last voxel.
    QTest::newRow("side 0, far corner")
        << side0 << 0 << 1.f << QPointF(99.5, 87.5) << QStringLiteral("Voxel x 3, y 1, z 2: 213");
    QTest::newRow("side 0, below") << side0 << 0 << 0.5f << QPointF(30.5, 11.5) << QString();
    QTest::newRow("side 0, above") << side0 << 0 << 0.5f << QPointF(30.5, 88.5) << QString();
    QTest::newRow("side 0, maximum") << side0 << 1 << 0.f << QPointF(60.5, 80.5)
                                     << QStringLiteral("Column x 2, z 2 (along y): max 4095");
    // The two voxels along y hold 202 and the bright 4095, and their mean is 2148.5.
    QTest::newRow("side 0, average") << side0 << 2 << 0.f << QPointF(60.5, 80.5)
                                     << QStringLiteral("Column x 2, z 2 (along y): mean 2148.5");
    // Side 1 at zoom 2: x over columns 0…99, y over rows 25…75.
    const SliceQuad::Input side1 = view(100, 100, 2, 0, 0, 1);
    QTest::newRow("side 1, slice")
        << side1 << 0 << 0.5f << QPointF(75.5, 25.5) << QStringLiteral("Voxel x 3, y 0, z 1: 103");
    // Method 3 reports the maximum of the column, as method 1 does, and the depth plays no part.
    QTest::newRow("side 1, compositing") << side1 << 3 << 0.5f << QPointF(50.5, 74.5)
                                         << QStringLiteral("Column x 2, y 1 (along z): max 4095");
    // (12 + 112 + 4095) / 3 = 1406.33, shown with one decimal.
    QTest::newRow("side 1, average") << side1 << 2 << 0.5f << QPointF(50.5, 74.5)
                                     << QStringLiteral("Column x 2, y 1 (along z): mean 1406.3");
    QTest::newRow("side 1, left of it") << side1 << 2 << 0.5f << QPointF(-0.5, 50.5) << QString();
    // Side 2 at zoom 1.5: y over columns 25…75, z over rows 12.5…87.5.
    const SliceQuad::Input side2 = view(100, 100, 1.5f, 0, 0, 2);
    // On this side the depth runs along x: 0.9 · 4 = 3.6 gives x 3. The pixel gives y from its
    // column and z from its row.
    QTest::newRow("side 2, slice")
        << side2 << 0 << 0.9f << QPointF(74.5, 70.5) << QStringLiteral("Voxel x 3, y 1, z 2: 213");
    // The column holds 100, 101, 102 and 103, with the mean at 101.5 and the maximum, in the row
    // below, at 103.
    QTest::newRow("side 2, average") << side2 << 2 << 0.f << QPointF(30.5, 50.5)
                                     << QStringLiteral("Column y 0, z 1 (along x): mean 101.5");
    QTest::newRow("side 2, maximum") << side2 << 1 << 0.f << QPointF(30.5, 50.5)
                                     << QStringLiteral("Column y 0, z 1 (along x): max 103");
    QTest::newRow("side 2, right of it") << side2 << 0 << 0.5f << QPointF(75.5, 50.5) << QString();
    // A direction outside the table samples as side 1 on an unstretched
    // quad: x and y over columns and rows 0…100.
    QTest::newRow("direction 7, slice")
        << view(100, 100, 2, 0, 0, 7) << 0 << 0.5f << QPointF(60.5, 80.5)
        << QStringLiteral("Voxel x 2, y 1, z 1: 112");
    QTest::newRow("direction -1, maximum")
        << view(100, 100, 2, 0, 0, -1) << 1 << 0.f << QPointF(60.5, 80.5)
        << QStringLiteral("Column x 2, y 1 (along z): max 4095");
    // A method index the panel does not have reads as the slice, as drawn.
    QTest::newRow("unknown method")
        << side1 << 9 << 0.f << QPointF(0.5, 25.5) << QStringLiteral("Voxel x 0, y 0, z 0: 0");
}

void TestViewNavigation::readout()
{
    // This local hides the helper view() for the rest of the function.
    QFETCH(SliceQuad::Input, view);
    QFETCH(int, method);
    QFETCH(float, depth);
    QFETCH(QPointF, pixel);
    QFETCH(QString, expected);
    QCOMPARE(ViewNavigation::readout(numberedVolume(), view, method, depth, pixel), expected);
}

// Neither case can be a row of the fit test above: at the minimum zoom the slice need not fit, and
// an empty drawable has no side to fill.
void TestViewNavigation::fitZoomStaysInItsRange()
{
    // A slice far wider than the drawable needs less than the smallest zoom.
    QCOMPARE(ViewNavigation::fitZoom2D(view(20, 2000, 1, 0, 0, 1), kZoom2D), kZoom2D.minimum);
    // Nothing to fit into: the zoom stays.
    QCOMPARE(ViewNavigation::fitZoom2D(view(0, 0, 1.5f, 0, 0, 1), kZoom2D), 1.5f);
}

void TestViewNavigation::readoutWithoutVoxelsOrQuadIsEmpty()
{
    // The view below still takes its statistics from a fresh volume, and the pixel lies on the
    // slice. The empty text is therefore due to the released voxels and not to a missing quad.
    Volume released = numberedVolume();
    released.releaseVoxels();
    QCOMPARE(ViewNavigation::readout(released, view(100, 100, 2, 0, 0, 1), 0, 0, {50.5, 50.5}),
             QString());
    // An empty drawable has no quad to point at.
    QCOMPARE(ViewNavigation::readout(numberedVolume(), view(0, 0, 2, 0, 0, 1), 0, 0, {0.5, 0.5}),
             QString());
    // The coordinate itself must be absent too, so callers have to test the result before they use
    // it.
    QVERIFY(!ViewNavigation::textureCoordinate(view(0, 0, 2, 0, 0, 1), {0.5, 0.5}));
}

// No application object is created, so a test that needs an event loop would call for another main
// macro.
QTEST_APPLESS_MAIN(TestViewNavigation)
#include "tst_view_navigation.moc"
