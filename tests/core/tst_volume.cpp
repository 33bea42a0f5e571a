/*
 * Checks that Volume::fromBlock accepts a block only when its length matches its header, and that
 * the values derived from it are right. A block is a 6-byte header of three little-endian 16-bit
 * extents, then two bytes per voxel with x running fastest. Each _data slot fills a table, and Qt
 * Test runs the slot of the same name once per row. Blocks come from the fixture builders, go
 * through fromBlock, and the resulting accessors and statistics are compared, bit for bit where
 * rounding matters.
 */
#include "Volume.h"
#include "VolumeFixtures.h"
#include "VolumeFormatError.h"

#include <QTest>
#include <bit>
#include <cstring>
#include <limits>
#include <random>

namespace {

// QCOMPARE on two floats tolerates a small relative difference. Comparing the bit patterns instead
// makes a difference in the last bit fail the test.
quint32 bits(float f)
{
    return std::bit_cast<quint32>(f);
}

// Another exception type passes through to the caller. The macros return from this helper only, so
// a caller that went on after it would keep running despite a recorded failure.
void expectFormatError(const QByteArray& block, const QString& detail)
{
    try {
        Volume::fromBlock(block);
        QFAIL("fromBlock accepted a block that is not a volume");
    } catch (const VolumeFormatError& e) {
        QCOMPARE(QByteArray(e.what()),
                 QByteArray("Error: data doesn't seem to be in .dat or .dat.bz2 format"));
        // The number pins the length apart from the literal above: a rewording made in both the
        // message and the literal still fails here unless the length stays the same.
        QCOMPARE(std::strlen(e.what()), std::size_t(57));
        QCOMPARE(e.detail(), detail);
    }
}

} // namespace

class TestVolume : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void acceptsExactLength();
    void rejectsMalformedBlocks_data();
    void rejectsMalformedBlocks();
    void extents_data();
    void extents();
    void maxsumValues_data();
    void maxsumValues();
    void sequentialSweepMatchesColumnOrder_data();
    void sequentialSweepMatchesColumnOrder();
    void releaseKeepsDerivedValues();
    void spacingMakesTheSizesPhysical_data();
    void spacingMakesTheSizesPhysical();
    void valueIsTheLittleEndianWordAtXYZ_data();
    void valueIsTheLittleEndianWordAtXYZ();
};

void TestVolume::acceptsExactLength()
{
    // Six voxels take 12 bytes, so with the header the block has exactly the 18 bytes required.
    const Volume v = Volume::fromBlock(volumeBlock(3, 2, 1, {1, 2, 3, 4, 5, 4095}));
    QCOMPARE(v.x(), 3);
    QCOMPARE(v.y(), 2);
    QCOMPARE(v.z(), 1);
    QCOMPARE(v.voxelCount(), 6u);
    // Offset 10 is 2 · 5, the sixth and last voxel. It is counted from the first voxel, which
    // shows that voxelBytes() points past the header.
    QCOMPARE(qFromLittleEndian<quint16>(v.voxelBytes() + 10), quint16(4095));
}

void TestVolume::rejectsMalformedBlocks_data()
{
    // The message is always the same; the detail says what is wrong.
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("detail");
    const QByteArray good = uniformVolume(4, 3, 2, 100); // 6 + 48 bytes
    const QString expected = QStringLiteral("header says 4 × 3 × 2, so 54 bytes are expected; ");
    QTest::newRow("empty") << QByteArray()
                           << QStringLiteral("the file has 0 bytes, fewer than its 6-byte header");
    QTest::newRow("shorter than a header")
        << good.left(5) << QStringLiteral("the file has 5 bytes, fewer than its 6-byte header");
    QTest::newRow("one byte missing")
        << good.left(good.size() - 1) << expected + QStringLiteral("the file has 53");
    QTest::newRow("one byte added")
        << good + QByteArray(1, '\0') << expected + QStringLiteral("the file has 55");
    // A surplus of a whole voxel is refused like an odd byte: the length must be equal, not merely
    // sufficient or even.
    QTest::newRow("one voxel added")
        << good + QByteArray(2, '\0') << expected + QStringLiteral("the file has 56");
    const QString empty = QStringLiteral(": a volume without voxels");
    // With a zero extent the expected length is 6 + 0 bytes, which is what the block has. The
    // length test alone would pass it, so the absence of voxels needs a refusal of its own.
    QTest::newRow("zero extent, bare header")
        << volumeBlock(0, 5, 5, {}) << QStringLiteral("header says 0 × 5 × 5") + empty;
    QTest::newRow("all extents zero")
        << volumeBlock(0, 0, 0, {}) << QStringLiteral("header says 0 × 0 × 0") + empty;
    // Both rules are broken here, and the detail names the length: 6 bytes expected against 6 + 3
    // · 2 = 12. The length is therefore tested before the voxel count.
    QTest::newRow("zero extent with data")
        << volumeBlock(5, 0, 5, {1, 2, 3})
        << QStringLiteral("header says 5 × 0 × 5, so 6 bytes are expected; the file has 12");
    // 2·65535³ does not fit in 32 bits: a length test in 32-bit arithmetic
    // would wrap and could accept a small block.
    QTest::newRow("huge header") << volumeBlock(65535, 65535, 65535, {1, 2, 3, 4})
                                 << QStringLiteral("header says 65535 × 65535 × 65535, so "
                                                   "562924184010756 bytes are expected; the "
                                                   "file has 14");
    // The voxels need exactly 2³² bytes, so a 32-bit sum would leave 0 + 6 = 6, the very size of
    // this block. Only a wider calculation refuses it.
    QTest::newRow("header wrapping 32 bits")
        << volumeBlock(32768, 32768, 2, {}) // 2·2³¹ ≡ 0 mod 2³²
        << QStringLiteral("header says 32768 × 32768 × 2, so 4294967302 bytes are expected; "
                          "the file has 6");
}

void TestVolume::rejectsMalformedBlocks()
{
    QFETCH(QByteArray, block);
    QFETCH(QString, detail);
    expectFormatError(block, detail);
}

void TestVolume::extents_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("z");
    QTest::addColumn<float>("sizeMax");
    QTest::addColumn<float>("sizeMin");
    QTest::addColumn<float>("sizeX");
    QTest::addColumn<float>("sizeY");
    QTest::addColumn<float>("sizeZ");
    // The scaled sizes are each extent divided by the largest one: 277 / 277 = 1 for x and y, 164
    // / 277 ≈ 0.592 for z.
    QTest::newRow("beetle") << 277 << 277 << 164 << 277.f << 164.f << 1.f << 1.f
                            << float(164.f / 277.f);
    // Three different extents, with the largest on z, so that exchanged axes or a fixed choice of
    // the largest axis show up.
    QTest::newRow("100x200x300") << 100 << 200 << 300 << 300.f << 100.f << float(100.f / 300.f)
                                 << float(200.f / 300.f) << 1.f;
    QTest::newRow("single voxel") << 1 << 1 << 1 << 1.f << 1.f << 1.f << 1.f << 1.f;
}

void TestVolume::extents()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, z);
    QFETCH(float, sizeMax);
    QFETCH(float, sizeMin);
    QFETCH(float, sizeX);
    QFETCH(float, sizeY);
    QFETCH(float, sizeZ);
    // Copied by value because the Volume is a temporary that ends with this statement. The voxel
    // value 7 has no bearing on the sizes.
    const VolumeStatistics s =
        Volume::fromBlock(uniformVolume(quint16(x), quint16(y), quint16(z), 7)).statistics();
    QCOMPARE(bits(s.size_max), bits(sizeMax));
    QCOMPARE(bits(s.size_min), bits(sizeMin));
    QCOMPARE(bits(s.size_x), bits(sizeX));
    QCOMPARE(bits(s.size_y), bits(sizeY));
    QCOMPARE(bits(s.size_z), bits(sizeZ));
    if (x == 277)
        QCOMPARE(QString::number(double(s.size_z), 'g', 7), QStringLiteral("0.5920578"));
}

void TestVolume::spacingMakesTheSizesPhysical_data()
{
    QTest::addColumn<float>("sx");
    QTest::addColumn<float>("sy");
    QTest::addColumn<float>("sz");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<float>("sizeMax"); // in units of the finest spacing
    QTest::addColumn<float>("sizeMin");
    QTest::addColumn<float>("sizeZ");
    // 64 × 64 × 16 voxels.
    QTest::newRow("unit spacing") << 1.f << 1.f << 1.f << true << 64.f << 16.f << 0.25f;
    // The physical sides are 64 · 0.5 = 32, 32 and 16 · 2 = 32. In units of the finest spacing,
    // 0.5, each is 64, so z relative to the largest is 1.
    QTest::newRow("0.5 × 0.5 × 2: a cube") << 0.5f << 0.5f << 2.f << true << 64.f << 64.f << 1.f;
    QTest::newRow("uniform 3: as unit") << 3.f << 3.f << 3.f << true << 64.f << 16.f << 0.25f;
    // Here the finest spacing is that of z: the sides 64, 64 and 8 become 128, 128 and 16, and z
    // is 16 / 128 = 0.125.
    QTest::newRow("z twice as fine") << 1.f << 1.f << 0.5f << true << 128.f << 16.f << 0.125f;
    // From here on the spacing is refused, so the expected sizes are those of unit spacing.
    QTest::newRow("zero refused") << 1.f << 0.f << 1.f << false << 64.f << 16.f << 0.25f;
    QTest::newRow("negative refused") << -1.f << 1.f << 1.f << false << 64.f << 16.f << 0.25f;
    // Ordered comparisons with NaN are false, so a test for "zero or less" would not catch it. The
    // infinity in the next row is positive and needs a finiteness test as well.
    QTest::newRow("not a number refused")
        << 1.f << 1.f << std::numeric_limits<float>::quiet_NaN() << false << 64.f << 16.f << 0.25f;
    QTest::newRow("infinity refused")
        << std::numeric_limits<float>::infinity() << 1.f << 1.f << false << 64.f << 16.f << 0.25f;
}

void TestVolume::spacingMakesTheSizesPhysical()
{
    QFETCH(float, sx);
    QFETCH(float, sy);
    QFETCH(float, sz);
    QFETCH(bool, taken);
    QFETCH(float, sizeMax);
    QFETCH(float, sizeMin);
    QFETCH(float, sizeZ);
    Volume v = Volume::fromBlock(uniformVolume(64, 64, 16, 7));
    // A copy, not a reference, so that setSpacing cannot change the values to compare against.
    const VolumeStatistics before = v.statistics();
    QCOMPARE(v.setSpacing({sx, sy, sz}), taken);
    const VolumeStatistics& s = v.statistics();
    QCOMPARE(s.size_max, sizeMax);
    QCOMPARE(s.size_min, sizeMin);
    QCOMPARE(s.size_z, sizeZ);
    // Spacing changes the geometry only; the sum over the voxel values must stay identical to the
    // last bit.
    QCOMPARE(bits(s.maxsum), bits(before.maxsum));
    // A refused spacing leaves the earlier one whole, even when two of its three components were
    // acceptable.
    if (!taken)
        QCOMPARE(v.spacing(), (std::array<float, 3>{1.f, 1.f, 1.f}));
}

void TestVolume::maxsumValues_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("expected"); // as printed with 8 significant digits

    QTest::newRow("all zero") << uniformVolume(5, 4, 3, 0) << QStringLiteral("0");
    // A voxel counts as value · 16 / 65535, so 4095 gives 65520 / 65535 ≈ 0.99977. The sum of a z
    // column is divided by its length, which brings a uniform volume back to that value.
    QTest::newRow("all 4095, z 164")
        << uniformVolume(3, 2, 164, 4095) << QStringLiteral("0.99977112");
    // Mathematically this is 0.99977112 too; the expected figure contains the rounding gathered
    // along a column of 65535 voxels. A more accurate summation would fail this row.
    QTest::newRow("all 4095, z 65535 drifts")
        << uniformVolume(1, 1, 65535, 4095) << QStringLiteral("0.99998480");
    // One column of two voxels: (0.99977 + 0) / 2 ≈ 0.49989. The next row lays the same values
    // along x, making two columns of one voxel, and the larger column wins.
    QTest::newRow("1x1x2: 4095 then 0")
        << volumeBlock(1, 1, 2, {4095, 0}) << QStringLiteral("0.49988556");
    QTest::newRow("2x1x1: 4095 then 0")
        << volumeBlock(2, 1, 1, {4095, 0}) << QStringLiteral("0.99977112");
    QTest::newRow("values above 4095 are not clipped")
        << volumeBlock(1, 1, 1, {65535}) << QStringLiteral("16");
}

void TestVolume::maxsumValues()
{
    QFETCH(QByteArray, block);
    QFETCH(QString, expected);
    const float maxsum = Volume::fromBlock(block).statistics().maxsum;
    // Only as many leading characters as the row gives are compared, so "16" matches
    // "16.00000000".
    QCOMPARE(QString::number(double(maxsum), 'f', 8).left(expected.size()), expected);
}

void TestVolume::sequentialSweepMatchesColumnOrder_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("z");
    QTest::addColumn<int>("maxValue");
    QTest::newRow("7x5x3") << 7 << 5 << 3 << 4095;
    QTest::newRow("31x17x13") << 31 << 17 << 13 << 4095;
    QTest::newRow("97x1x3") << 97 << 1 << 3 << 4095;
    QTest::newRow("1x1x1001") << 1 << 1 << 1001 << 4095;
    QTest::newRow("3x5x2003 long columns") << 3 << 5 << 2003 << 4095;
    // Values up to 65535 also cover sums of voxels above the 12-bit range of the other rows.
    QTest::newRow("65x33x129 full 16 bits") << 65 << 33 << 129 << 65535;
}

void TestVolume::sequentialSweepMatchesColumnOrder()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, z);
    QFETCH(int, maxValue);
    // The seed depends on the extents alone, so a failing row can be repeated: 7 × 5 × 3 gives 917
    // + 85 + 3 = 1005.
    std::mt19937 rng(quint32(x * 131 + y * 17 + z));
    std::uniform_int_distribution<int> value(0, maxValue);
    std::vector<quint16> voxels(std::size_t(x) * y * z);
    for (auto& v : voxels)
        v = quint16(value(rng));
    const QByteArray block = volumeBlock(quint16(x), quint16(y), quint16(z), voxels);
    // Both functions take bare voxels, hence the step over the header. The pointer refers into
    // block, which must stay alive and unmodified while it is used.
    const auto* data = reinterpret_cast<const unsigned char*>(block.constData()) + 6;
    const float reference =
        VolumeStatistics::maxsumColumnOrder(quint16(x), quint16(y), quint16(z), data);
    const float sequential =
        VolumeStatistics::maxsumSequential(quint16(x), quint16(y), quint16(z), data);
    // Float addition is not associative, so the two results agree to the last bit only if their
    // rounding does. A tolerance would hide a changed order of additions.
    QCOMPARE(bits(sequential), bits(reference));
    QCOMPARE(bits(Volume::fromBlock(block).statistics().maxsum), bits(reference));
    // Without this, two functions that both returned 0 would pass as agreeing.
    QVERIFY(reference > 0);
}

void TestVolume::releaseKeepsDerivedValues()
{
    Volume v = Volume::fromBlock(volumeBlock(2, 1, 1, {4095, 0}));
    // Taken before the release, as a copy, so that the later comparison does not read the same
    // object twice.
    const VolumeStatistics before = v.statistics();
    v.releaseVoxels();
    // After the release there are no voxels to read, so the statistics and extents below have to
    // be values kept in the object.
    QVERIFY(v.voxelBytes() == nullptr);
    QCOMPARE(bits(v.statistics().maxsum), bits(before.maxsum));
    QCOMPARE(v.x(), 2);
}

void TestVolume::valueIsTheLittleEndianWordAtXYZ_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("z");
    QTest::addColumn<int>("value");
    // 3 × 2 × 2; voxel n (x fastest) holds the bytes n + 1, then 0x80 + n:
    // the low byte first, and values above the 15 bits of a signed word.
    QTest::newRow("first") << 0 << 0 << 0 << 0x8001;
    QTest::newRow("next along x") << 1 << 0 << 0 << 0x8102;
    QTest::newRow("next along y") << 0 << 1 << 0 << 0x8304;
    QTest::newRow("next along z") << 0 << 0 << 1 << 0x8607;
    // Voxel n = 1 + 3 · (1 + 2 · 1) = 10 holds the bytes 0x0B, 0x8A, which read low byte first
    // give 0x8A0B.
    QTest::newRow("inside") << 1 << 1 << 1 << 0x8A0B;
    QTest::newRow("last") << 2 << 1 << 1 << 0x8B0C;
}

void TestVolume::valueIsTheLittleEndianWordAtXYZ()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, z);
    QFETCH(int, value);
    // The length is given because the header contains zero bytes; without it the string would end
    // after the first byte.
    QByteArray block("\x03\x00\x02\x00\x02\x00", 6);
    for (int n = 0; n < 12; ++n)
        block.append(char(n + 1)).append(char(0x80 + n));
    const Volume v = Volume::fromBlock(block);
    // Compared as int so that the sign shows: 0x8001 must come out as 32769, where a signed 16-bit
    // read would give -32767.
    QCOMPARE(int(v.value(x, y, z)), value);
    // The same index formula written out by hand, so that value() and voxelAt() are held to one
    // voxel order.
    const std::size_t n = std::size_t(x + 3 * (y + 2 * z));
    QCOMPARE(int(Volume::voxelAt(v.voxelBytes(), n)), value);
}

QTEST_GUILESS_MAIN(TestVolume)
#include "tst_volume.moc"
