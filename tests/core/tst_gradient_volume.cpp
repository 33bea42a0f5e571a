#include "GradientVolume.h"
#include "VolumeFixtures.h"

#include <QTest>
#include <cmath>
#include <tuple>

namespace {

const unsigned char* voxelsOf(const QByteArray& block)
{
    return reinterpret_cast<const unsigned char*>(block.constData()) + 6;
}

std::array<std::uint8_t, 4> texel(const GradientVolume& g, int i, int j, int k)
{
    const std::size_t at =
        4 * (std::size_t(i) +
             std::size_t(g.sizeX()) * (std::size_t(j) + std::size_t(g.sizeY()) * std::size_t(k)));
    return {g.texels()[at], g.texels()[at + 1], g.texels()[at + 2], g.texels()[at + 3]};
}

} // namespace

class TestGradientVolume : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rampPointsAlongItsAxis_data();
    void rampPointsAlongItsAxis();
    void spacingTurnsTheDirection();
    void flatRegionHasNoLength();
    void borderCountsAsZero();
    void kernelReachesTwoVoxels();
    void strideGrowsWithTheVolume_data();
    void strideGrowsWithTheVolume();
};

void TestGradientVolume::rampPointsAlongItsAxis_data()
{
    QTest::addColumn<int>("axis");
    QTest::newRow("x") << 0;
    QTest::newRow("y") << 1;
    QTest::newRow("z") << 2;
}

void TestGradientVolume::rampPointsAlongItsAxis()
{
    QFETCH(int, axis);
    // 8³ with values rising by 64 per voxel along `axis`: away from the
    // faces the gradient is that axis, 64·16/65535 per voxel long.
    std::vector<std::uint16_t> voxels(512);
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i)
                voxels[std::size_t(i + 8 * (j + 8 * k))] = std::uint16_t(64 * (axis == 0   ? i
                                                                               : axis == 1 ? j
                                                                                           : k));
    const QByteArray block = volumeBlock(8, 8, 8, voxels);
    const GradientVolume g = GradientVolume::compute(8, 8, 8, voxelsOf(block));
    QCOMPARE(g.stride(), 1);
    QCOMPARE(g.sizeX(), 8);
    const std::array<std::uint8_t, 4> t = texel(g, 4, 4, 4);
    for (int c = 0; c < 3; ++c)
        QCOMPARE(int(t[std::size_t(c)]), c == axis ? 255 : 128);
    const double length = 64.0 * 16.0 / 65535.0;
    QCOMPARE(int(t[3]), int(std::lround(length / double(GradientVolume::kMagnitudeStep))));
}

void TestGradientVolume::spacingTurnsTheDirection()
{
    // Values rising by 64 per voxel along x and along z: diagonal in index
    // space. With voxels twice as far apart along z the physical slope along
    // z is half that along x.
    std::vector<std::uint16_t> voxels(512);
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i)
                voxels[std::size_t(i + 8 * (j + 8 * k))] = std::uint16_t(64 * (i + k));
    const QByteArray block = volumeBlock(8, 8, 8, voxels);
    const auto direction = [](const std::array<std::uint8_t, 4>& t) {
        return std::array<double, 3>{t[0] / 127.5 - 1.0, t[1] / 127.5 - 1.0, t[2] / 127.5 - 1.0};
    };
    const auto unit = direction(texel(GradientVolume::compute(8, 8, 8, voxelsOf(block)), 4, 4, 4));
    QVERIFY(std::abs(unit[2] / unit[0] - 1.0) < 0.02);
    const GradientVolume coarseZ = GradientVolume::compute(8, 8, 8, voxelsOf(block), {1, 1, 2});
    const auto d = direction(texel(coarseZ, 4, 4, 4));
    QVERIFY2(std::abs(d[2] / d[0] - 0.5) < 0.02, qPrintable(QString::number(d[2] / d[0])));
    QVERIFY(std::abs(d[1]) < 0.01);
    // The same as a spacing of 0.5 × 0.5 × 1: only the ratios count.
    QCOMPARE(GradientVolume::compute(8, 8, 8, voxelsOf(block), {0.5f, 0.5f, 1}).texels(),
             coarseZ.texels());
}

void TestGradientVolume::flatRegionHasNoLength()
{
    const QByteArray block = uniformVolume(8, 8, 8, 1234);
    const GradientVolume g = GradientVolume::compute(8, 8, 8, voxelsOf(block));
    const std::array<std::uint8_t, 4> t = texel(g, 4, 4, 4);
    QCOMPARE(int(t[0]), 128);
    QCOMPARE(int(t[1]), 128);
    QCOMPARE(int(t[2]), 128);
    QCOMPARE(int(t[3]), 0);
}

void TestGradientVolume::borderCountsAsZero()
{
    // At the low-x face of a uniform volume the value drops to the black
    // border outside, so the gradient points inward, along +x.
    const QByteArray block = uniformVolume(8, 8, 8, 4095);
    const GradientVolume g = GradientVolume::compute(8, 8, 8, voxelsOf(block));
    const std::array<std::uint8_t, 4> t = texel(g, 0, 4, 4);
    QCOMPARE(int(t[0]), 255);
    QCOMPARE(int(t[1]), 128);
    QCOMPARE(int(t[2]), 128);
    QCOMPARE(int(t[3]), 255); // a steep edge saturates
}

void TestGradientVolume::kernelReachesTwoVoxels()
{
    // One bright voxel in 16³: the smoothing and the difference together
    // reach two voxels from it and no further; at the voxel itself the
    // gradient cancels by symmetry.
    std::vector<std::uint16_t> voxels(16 * 16 * 16, 0);
    voxels[8 + 16 * (8 + 16 * 8)] = 4095;
    const QByteArray block = volumeBlock(16, 16, 16, voxels);
    const GradientVolume g = GradientVolume::compute(16, 16, 16, voxelsOf(block));
    QCOMPARE(int(texel(g, 8, 8, 8)[3]), 0);
    for (const auto& [i, j, k] :
         {std::tuple{10, 8, 8}, std::tuple{8, 6, 8}, std::tuple{8, 8, 10}}) {
        const std::array<std::uint8_t, 4> near = texel(g, i, j, k);
        QVERIFY(near[3] > 0);
    }
    // Pointing at the voxel: the gradient rises towards it.
    QCOMPARE(int(texel(g, 10, 8, 8)[0]), 0);
    QCOMPARE(int(texel(g, 8, 8, 6)[2]), 255);
    for (const auto& [i, j, k] : {std::tuple{11, 8, 8}, std::tuple{8, 5, 8}, std::tuple{8, 8, 11}})
        QCOMPARE(int(texel(g, i, j, k)[3]), 0);
}

void TestGradientVolume::strideGrowsWithTheVolume_data()
{
    QTest::addColumn<quint64>("voxels");
    QTest::addColumn<int>("stride");
    QTest::newRow("beetle") << quint64(277) * 277 * 164 << 1;
    QTest::newRow("exactly the limit") << quint64(GradientVolume::kMaxPoints) << 1;
    QTest::newRow("above the limit") << quint64(GradientVolume::kMaxPoints) * 2 << 2;
    QTest::newRow("largest volume") << quint64(65535) * 65535 * 65535 << 4;
}

void TestGradientVolume::strideGrowsWithTheVolume()
{
    QFETCH(quint64, voxels);
    QFETCH(int, stride);
    QCOMPARE(GradientVolume::strideFor(voxels), stride);
}

QTEST_APPLESS_MAIN(TestGradientVolume)
#include "tst_gradient_volume.moc"
