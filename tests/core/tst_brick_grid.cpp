#include "BrickGrid.h"
#include "OccupiedBox.h"
#include "RenderMethods.h"
#include "VolumeFixtures.h"

#include <QTest>
#include <tuple>

namespace {

// A colour table whose opacity is `opaque` on entries [first, last] and 0
// elsewhere.
ColourTable::Bytes opacityWindow(int first, int last, std::uint8_t opaque)
{
    ColourTable::Bytes table{};
    for (int e = first; e <= last; ++e)
        table[std::size_t(4 * e + 3)] = opaque;
    return table;
}

// The raw voxel value whose unit-scale value v·16/65535 sits at table
// position `entry` (entry / 255), rounded down.
std::uint16_t valueAtEntry(double entry)
{
    return std::uint16_t(entry / 255.0 * 65535.0 / 16.0);
}

const unsigned char* voxelsOf(const QByteArray& block)
{
    return reinterpret_cast<const unsigned char*>(block.constData()) + 6;
}

} // namespace

class TestBrickGrid : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void gridIsThirtyTwoPerAxis();
    void spanCoversWhatSamplingMixes_data();
    void spanCoversWhatSamplingMixes();
    void apronReachesIntoTheNeighbours();
    void boundaryBricksHoldTheEdgeVoxelsAlone();
    void aFaceLayerOccupiesTheBricksThatReadIt();
    void occupancyFollowsTheTable_data();
    void occupancyFollowsTheTable();
    void exactZeroReachesEntryZeroAlone();
    void maximumChannelIsAnUpperBound();
    void emptyReachCountsTheSkippedBricksAround_data();
    void emptyReachCountsTheSkippedBricksAround();
    void occupiedBoxHoldsWhatEachMethodKeeps_data();
    void occupiedBoxHoldsWhatEachMethodKeeps();
};

static std::size_t brickIndex(int i, int j, int k)
{
    const std::size_t n = BrickGrid::kBricksPerAxis;
    return std::size_t(i) + n * (std::size_t(j) + n * std::size_t(k));
}

void TestBrickGrid::gridIsThirtyTwoPerAxis()
{
    for (const auto& [x, y, z] : {std::tuple{17, 8, 1}, std::tuple{277, 277, 164}}) {
        const QByteArray block =
            uniformVolume(std::uint16_t(x), std::uint16_t(y), std::uint16_t(z), 100);
        const BrickGrid g = BrickGrid::compute(std::uint16_t(x), std::uint16_t(y), std::uint16_t(z),
                                               voxelsOf(block));
        QCOMPARE(g.brickCount(), std::size_t(32 * 32 * 32));
        QCOMPARE(g.occupancy(ColourTable::Bytes{}).size(), std::size_t(4 * 32 * 32 * 32));
    }
}

void TestBrickGrid::spanCoversWhatSamplingMixes_data()
{
    QTest::addColumn<int>("brick");
    QTest::addColumn<int>("extent");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Brick b holds texel coordinates [b·n/32, (b+1)·n/32); sampling mixes
    // the voxels around them, and one more on each side for rounding; at
    // the faces the edge voxels, which the texture repeats beyond them.
    QTest::newRow("64: first brick") << 0 << 64 << 0 << 3;
    QTest::newRow("64: brick 10") << 10 << 64 << 18 << 23;
    QTest::newRow("64: last brick") << 31 << 64 << 60 << 63;
    QTest::newRow("277: brick 10") << 10 << 277 << 85 << 96;
    QTest::newRow("8: a quarter voxel") << 16 << 8 << 2 << 5;
    QTest::newRow("1: every brick reads the one voxel") << 31 << 1 << 0 << 0;
}

void TestBrickGrid::spanCoversWhatSamplingMixes()
{
    QFETCH(int, brick);
    QFETCH(int, extent);
    QFETCH(int, first);
    QFETCH(int, last);
    const BrickGrid::Span s = BrickGrid::span(brick, extent);
    QCOMPARE(s.first, first);
    QCOMPARE(s.last, last);
}

void TestBrickGrid::apronReachesIntoTheNeighbours()
{
    // 64³ zeros but the voxel (20, 32, 32): bricks 9, 10 and 11 along x
    // can mix it (their spans are [16, 21], [18, 23], [20, 25]), 8 and 12
    // cannot; along y and z it is bricks 15 to 17.
    std::vector<std::uint16_t> voxels(64 * 64 * 64, 0);
    voxels[20 + 64 * (32 + 64 * 32)] = 3000;
    const QByteArray block = volumeBlock(64, 64, 64, voxels);
    const BrickGrid g = BrickGrid::compute(64, 64, 64, voxelsOf(block));
    for (int i = 9; i <= 11; ++i)
        QCOMPARE(g.maximum(i, 16, 16), std::uint16_t(3000));
    QCOMPARE(g.maximum(8, 16, 16), std::uint16_t(0));
    QCOMPARE(g.maximum(12, 16, 16), std::uint16_t(0));
    QCOMPARE(g.maximum(10, 15, 17), std::uint16_t(3000));
    QCOMPARE(g.maximum(10, 14, 16), std::uint16_t(0));
    QCOMPARE(g.minimum(10, 16, 16), std::uint16_t(0));
}

void TestBrickGrid::boundaryBricksHoldTheEdgeVoxelsAlone()
{
    // Sampling clamps to the edge voxels: nothing darker mixes in at a face.
    const QByteArray block = uniformVolume(64, 64, 64, 2000);
    const BrickGrid g = BrickGrid::compute(64, 64, 64, voxelsOf(block));
    for (const auto& [i, j, k] :
         {std::tuple{16, 16, 16}, std::tuple{0, 16, 16}, std::tuple{16, 16, 31},
          std::tuple{0, 0, 0}, std::tuple{31, 31, 31}}) {
        QCOMPARE(g.minimum(i, j, k), std::uint16_t(2000));
        QCOMPARE(g.maximum(i, j, k), std::uint16_t(2000));
    }
}

void TestBrickGrid::aFaceLayerOccupiesTheBricksThatReadIt()
{
    // 64³ zeros but the layer x = 63 at 3000: bricks 30 and 31 along x can
    // mix it (brick 30's span is [58, 63]), brick 29 cannot ([56, 61]).
    // Under a table opaque from entry 8 the layer's bricks are read by
    // every method, and the occupied box reaches the face.
    std::vector<std::uint16_t> voxels(64 * 64 * 64, 0);
    for (std::size_t row = 0; row < 64 * 64; ++row)
        voxels[63 + 64 * row] = 3000;
    const QByteArray block = volumeBlock(64, 64, 64, voxels);
    const BrickGrid g = BrickGrid::compute(64, 64, 64, voxelsOf(block));
    QCOMPARE(g.maximum(31, 0, 31), std::uint16_t(3000));
    QCOMPARE(g.maximum(30, 16, 0), std::uint16_t(3000));
    QCOMPARE(g.maximum(29, 16, 16), std::uint16_t(0));
    const std::vector<std::uint8_t> occ = g.occupancy(opacityWindow(8, 255, 255));
    for (int b : {30, 31}) {
        const std::size_t at = 4 * brickIndex(b, 0, 31);
        QCOMPARE(occ[at + 0], std::uint8_t(255));
        QCOMPARE(occ[at + 1], std::uint8_t(255));
        QCOMPARE(occ[at + 3], std::uint8_t(0));
    }
    QCOMPARE(int(occ[4 * brickIndex(27, 16, 16) + 3]), 3);
    const float m = OccupiedBox::kMargin;
    for (int method = 0; method < int(RenderMethods::kTitles3D.size()); ++method) {
        const OccupiedBox box = OccupiedBox::forMethod(occ, method);
        QCOMPARE(box.low, (std::array<float, 3>{30.0f / 32 - m, -m, -m}));
        QCOMPARE(box.high, (std::array<float, 3>{1 + m, 1 + m, 1 + m}));
    }
}

void TestBrickGrid::occupancyFollowsTheTable_data()
{
    QTest::addColumn<int>("first"); // opaque window of the table
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("opacity");
    QTest::addColumn<bool>("visible"); // R
    QTest::addColumn<bool>("surface"); // G

    // The volume below sits at table position 100.48: filtering mixes
    // entries 100 and 101, the margin adds 99 and 102.
    QTest::newRow("window around the value") << 90 << 110 << 200 << true << true;
    QTest::newRow("the two entries filtering mixes") << 100 << 101 << 255 << true << true;
    QTest::newRow("one entry of margin above") << 102 << 102 << 255 << true << true;
    QTest::newRow("one entry of margin below") << 99 << 99 << 255 << true << true;
    QTest::newRow("two entries above") << 103 << 255 << 255 << false << false;
    QTest::newRow("two entries below") << 0 << 98 << 255 << false << false;
    QTest::newRow("faint: visible, no surface") << 90 << 110 << 126 << true << false;
    QTest::newRow("0.5 as stored, 127, makes a surface") << 90 << 110 << 127 << true << true;
}

void TestBrickGrid::occupancyFollowsTheTable()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, opacity);
    QFETCH(bool, visible);
    QFETCH(bool, surface);
    // A uniform 64³ volume: every brick's range is the value alone, those
    // at the faces and corners too, since sampling clamps to the edge voxels.
    const QByteArray block = uniformVolume(64, 64, 64, valueAtEntry(100.5));
    const BrickGrid g = BrickGrid::compute(64, 64, 64, voxelsOf(block));
    const std::vector<std::uint8_t> occ =
        g.occupancy(opacityWindow(first, last, std::uint8_t(opacity)));
    for (const auto& [i, j, k] :
         {std::tuple{16, 16, 16}, std::tuple{0, 16, 16}, std::tuple{31, 31, 31}}) {
        const std::size_t at = 4 * brickIndex(i, j, k);
        QCOMPARE(occ[at + 0], std::uint8_t(visible ? 255 : 0));
        QCOMPARE(occ[at + 1], std::uint8_t(surface ? 255 : 0));
        // Maximum intensity reads every brick with a value above 0.
        QCOMPARE(occ[at + 3], std::uint8_t(0));
    }
}

void TestBrickGrid::exactZeroReachesEntryZeroAlone()
{
    int first = -1;
    int last = -1;
    BrickGrid::entryRange(0, 0, &first, &last);
    QCOMPARE(first, 0);
    QCOMPARE(last, 0);
    // Empty air under a table that is transparent only at entry 0 is
    // skippable, and maximum intensity may skip it from the first sample.
    const QByteArray block = uniformVolume(8, 8, 8, 0);
    const BrickGrid g = BrickGrid::compute(8, 8, 8, voxelsOf(block));
    const std::vector<std::uint8_t> occ = g.occupancy(opacityWindow(1, 255, 255));
    QCOMPARE(occ[0], std::uint8_t(0));
    QCOMPARE(occ[2], std::uint8_t(0));
    // Any non-zero value widens by one entry on both sides.
    BrickGrid::entryRange(1, 1, &first, &last);
    QCOMPARE(first, 0);
    QCOMPARE(last, 2);
}

void TestBrickGrid::maximumChannelIsAnUpperBound()
{
    const std::uint16_t values[] = {1, 100, 2048, 4000, 4095, 65535};
    for (std::uint16_t v : values) {
        const QByteArray block = uniformVolume(8, 8, 8, v);
        const BrickGrid g = BrickGrid::compute(8, 8, 8, voxelsOf(block));
        const std::uint8_t top = g.occupancy(ColourTable::Bytes{})[2];
        const double unit = double(v) * 16.0 / 65535.0;
        // 255 means "1 or more" and never lets maximum intensity skip.
        QVERIFY2(top == 255 || top / 255.0 > unit, qPrintable(QString::number(v)));
    }
}

void TestBrickGrid::emptyReachCountsTheSkippedBricksAround_data()
{
    QTest::addColumn<int>("i");
    QTest::addColumn<int>("j");
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("reach"); // the A byte: the distance to the nearest read brick
    // One voxel seen by bricks 9–11 × 15–17 × 15–17, as below.
    QTest::newRow("a brick that sees it") << 10 << 16 << 16 << 0;
    QTest::newRow("next to one") << 8 << 16 << 16 << 1;
    QTest::newRow("diagonally next to one") << 8 << 14 << 18 << 1;
    QTest::newRow("four away along x") << 5 << 16 << 16 << 4;
    QTest::newRow("the far corner") << 31 << 31 << 31 << 20;
    QTest::newRow("the near corner: beyond the grid counts as empty") << 0 << 0 << 0 << 15;
}

void TestBrickGrid::emptyReachCountsTheSkippedBricksAround()
{
    QFETCH(int, i);
    QFETCH(int, j);
    QFETCH(int, k);
    QFETCH(int, reach);
    std::vector<std::uint16_t> voxels(64 * 64 * 64, 0);
    voxels[20 + 64 * (32 + 64 * 32)] = 3000;
    const QByteArray block = volumeBlock(64, 64, 64, voxels);
    const BrickGrid g = BrickGrid::compute(64, 64, 64, voxelsOf(block));
    // Opaque from entry 8 up: the air's bricks are transparent.
    const std::vector<std::uint8_t> occ = g.occupancy(opacityWindow(8, 255, 255));
    QCOMPARE(int(occ[4 * brickIndex(i, j, k) + 3]), reach);
}

void TestBrickGrid::occupiedBoxHoldsWhatEachMethodKeeps_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("opacity"); // of the table but for its first entries
    QTest::addColumn<bool>("empty");
    using namespace RenderMethods;
    QTest::newRow("compositing, faint") << int(Compositing3D) << 100 << false;
    QTest::newRow("compositing, transparent") << int(Compositing3D) << 0 << true;
    QTest::newRow("shaded, faint") << int(ShadedCompositing3D) << 100 << false;
    QTest::newRow("isosurface, faint") << int(Isosurface3D) << 100 << true;
    QTest::newRow("isosurface, opaque") << int(Isosurface3D) << 200 << false;
    QTest::newRow("maximum, transparent") << int(MaximumIntensity3D) << 0 << false;
    QTest::newRow("average, transparent") << int(AverageIntensity3D) << 0 << false;
    QTest::newRow("an index without a name, transparent") << 9 << 0 << true;
}

void TestBrickGrid::occupiedBoxHoldsWhatEachMethodKeeps()
{
    QFETCH(int, method);
    QFETCH(int, opacity);
    QFETCH(bool, empty);
    // As above: only bricks 9–11 along x and 15–17 along y and z can see
    // the one voxel; the table's opacity decides which methods keep them.
    std::vector<std::uint16_t> voxels(64 * 64 * 64, 0);
    voxels[20 + 64 * (32 + 64 * 32)] = 3000;
    const QByteArray block = volumeBlock(64, 64, 64, voxels);
    const BrickGrid g = BrickGrid::compute(64, 64, 64, voxelsOf(block));
    const OccupiedBox box =
        OccupiedBox::forMethod(g.occupancy(opacityWindow(8, 255, std::uint8_t(opacity))), method);
    QCOMPARE(box.isEmpty(), empty);
    if (empty)
        return;
    const float m = OccupiedBox::kMargin;
    QCOMPARE(box.low, (std::array<float, 3>{9.0f / 32 - m, 15.0f / 32 - m, 15.0f / 32 - m}));
    QCOMPARE(box.high, (std::array<float, 3>{12.0f / 32 + m, 18.0f / 32 + m, 18.0f / 32 + m}));
}

QTEST_APPLESS_MAIN(TestBrickGrid)
#include "tst_brick_grid.moc"
