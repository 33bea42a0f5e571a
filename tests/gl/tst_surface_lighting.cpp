// The lighting of a shallow surface made as the built-in volumes are made
// (the generator's Material): it must not show the voxel layers the surface
// crosses as stripes. A surface whose edge holds more than the voxel grid
// can carry lights differently at each sub-voxel height, so a tilted plane
// comes out as terraces, one per layer.

#include "GlTestSupport.h"
#include "Material.h"
#include "RenderMethods.h"
#include "StrictGlTest.h"

#include <cmath>

using namespace gltest;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// nx × ny × nz, solid 3250 below the plane z = nz/2 + slope·(x − nx/2) and
// air above it, the intensity taken from the signed distance to the plane as
// the generator takes it.
QByteArray tiltedSlab(int nx, int ny, int nz, double slope)
{
    const Material solid = Material::solid(3250.0);
    const double norm = std::sqrt(1.0 + slope * slope);
    std::vector<std::uint16_t> v(std::size_t(nx) * ny * nz);
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const double d = ((k - nz / 2.0) - slope * (i - nx / 2.0)) / norm;
                v[std::size_t(i + nx * (j + ny * k))] =
                    std::uint16_t(std::lround(solid.density(d)));
            }
    return volumeBlock(std::uint16_t(nx), std::uint16_t(ny), std::uint16_t(nz), v);
}

} // namespace

class TestSurfaceLighting : public StrictGlTest {
    Q_OBJECT

private Q_SLOTS:
    void tiltedPlaneShowsNoVoxelLayers_data();
    void tiltedPlaneShowsNoVoxelLayers();
};

void TestSurfaceLighting::tiltedPlaneShowsNoVoxelLayers_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("shaded compositing") << int(RenderMethods::ShadedCompositing3D);
    QTest::newRow("isosurface") << int(RenderMethods::Isosurface3D);
}

void TestSurfaceLighting::tiltedPlaneShowsNoVoxelLayers()
{
    QFETCH(int, method);
    // Seen from above, the plane (slope 0.2: a voxel layer every 5 voxels
    // along x, about every 15 pixels) runs across the middle of the window
    // and the layers would run down it as columns. Under a constant grey
    // that turns opaque with the value, only the lighting varies along x.
    Harness h(kWidth, kHeight);
    h.useVolume(tiltedSlab(64, 48, 24, 0.2));
    auto points = std::make_shared<TransferFunction::PointList>();
    const Rgba grey{0.3f, 0.3f, 0.3f, 1};
    points->push_back({0, 0, grey});
    points->push_back({360, 120, grey});
    h.doc.transferFunction3DView().setPoints(points);
    h.doc.settings().modusPopUp = 1;
    h.doc.settings().method3DPopUp = method;
    h.view.loadTransferFunction(nullptr);
    const std::vector<std::uint8_t> window = h.readWindow();

    // The middle half of the window, each column averaged over its rows,
    // which leaves the lighting across the plane and smooths the sampling
    // noise away.
    std::vector<double> profile;
    for (int x = kWidth / 4; x < 3 * kWidth / 4; ++x) {
        double sum = 0.0;
        for (int y = kHeight / 4; y < 3 * kHeight / 4; ++y) {
            const Rgba8 p = h.pixel(window, x, y);
            QVERIFY2(
                p[3] > 200,
                qPrintable(
                    QStringLiteral("(%1, %2) is not on the plane: %3").arg(x).arg(y).arg(p[3])));
            sum += p[0];
        }
        profile.push_back(sum / (kHeight / 2));
    }
    // What differs from the average over 21 columns (more than one layer's
    // width): the layers' terraces, about 3 grey levels RMS from a surface
    // whose edge is too sharp for the grid, against 0.5 to 0.7 from one
    // that is not.
    constexpr int kHalf = 10;
    double squares = 0.0;
    int count = 0;
    for (int i = kHalf; i + kHalf < int(profile.size()); ++i) {
        double mean = 0.0;
        for (int j = i - kHalf; j <= i + kHalf; ++j)
            mean += profile[std::size_t(j)];
        mean /= 2 * kHalf + 1;
        const double d = profile[std::size_t(i)] - mean;
        squares += d * d;
        ++count;
    }
    const double ripple = std::sqrt(squares / count);
    QVERIFY2(ripple < 1.5, qPrintable(QStringLiteral("ripple %1 grey levels RMS").arg(ripple)));
    // And the plane is lit: brighter than its unlit grey (76) somewhere.
    QVERIFY(*std::max_element(profile.begin(), profile.end()) > 120.0);
}

QUENFAR_GL_TEST_MAIN(TestSurfaceLighting)
#include "tst_surface_lighting.moc"
