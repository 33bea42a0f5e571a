// What the view does with the volumes it is given: what reaches the GL, and
// that a volume the graphics card cannot hold is refused, with the volume on
// screen kept. (What a file that is no volume gives is the loader's, in
// tests/core/tst_volume_source; what the document does then, in the widget
// tests.)

#include "GlTestSupport.h"
#include "LoadedVolume.h"
#include "ResourceLocator.h"
#include "StrictGlTest.h"
#include "VolumeChoice.h"

using namespace gltest;

namespace {

// Takes the extents in voxels: size_max and size_min are compared as voxel counts, size_x to
// size_z as fractions of the longest side. For 10 × 6 × 4 that is 10 and 4, then 1, 0.6 and 0.4.
void expectExtents(const ViewState& s, float x, float y, float z)
{
    const float largest = std::max({x, y, z});
    QCOMPARE(s.size_max, largest);
    QCOMPARE(s.size_min, std::min({x, y, z}));
    QCOMPARE(s.size_x, x / largest);
    QCOMPARE(s.size_y, y / largest);
    QCOMPARE(s.size_z, z / largest);
}

// Asks the GL itself, at level 0 of whatever 3D texture is bound to unit 0, and leaves that unit
// active. The -1 survives if the query writes nothing, so it cannot pass for a real width.
GLint voxelTextureWidth(Harness& h)
{
    GLint width = -1;
    h.inContext([&](QOpenGLFunctions_2_0& gl, QOpenGLFunctions&) {
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &width);
    });
    return width;
}

} // namespace

class TestVolumeLoading : public StrictGlTest {
    Q_OBJECT

private Q_SLOTS:

    void compressedFileIsInflatedAndUploaded();
    void volumeBeyondTheGraphicsCardIsRefused();
    void aVolumeGivenBeforeSetUpIsShownAtSetUp();
};

void TestVolumeLoading::compressedFileIsInflatedAndUploaded()
{
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, QStringLiteral("v.dat.bz2"), bzip2(uniformVolume(10, 6, 4, 500)));
    Harness h(64, 48);
    h.view.setVolume(
        VolumeSource::load(VolumeChoice::file(path), ResourceLocator({dir.path()})).volume);
    h.grab();
    expectExtents(h.view.viewState(), 10, 6, 4);
    QCOMPARE(voxelTextureWidth(h), 10);
    QVERIFY(h.refusals.isEmpty());
}

void TestVolumeLoading::volumeBeyondTheGraphicsCardIsRefused()
{
    Harness h(64, 48);
    h.useVolume(uniformVolume(12, 6, 3, 2000));
    const QImage shown = h.grab();
    const Volume* before = h.view.shownVolume();
    int shownSignals = 0;
    QObject::connect(&h.view, &CocoaOpenGLView::volumeShown, [&] { ++shownSignals; });
    GLint largest = 0;
    h.inContext([&](QOpenGLFunctions_2_0& gl, QOpenGLFunctions&) {
        gl.glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &largest);
    });
    QVERIFY(largest > 0 && largest < 65535);

    // One voxel longer than the card takes along a side: refused before
    // anything of it reaches the card, and the volume on screen stays.
    h.useVolume(uniformVolume(std::uint16_t(largest + 1), 1, 2, 1000));
    QCOMPARE(h.refusals, QStringList{QStringLiteral("the graphics card takes at most %1 voxels "
                                                    "along a side; the volume is %2 × 1 × 2")
                                         .arg(largest)
                                         .arg(largest + 1)});
    QCOMPARE(shownSignals, 0);
    QCOMPARE(h.view.shownVolume(), before);
    QCOMPARE(voxelTextureWidth(h), 12);
    QCOMPARE(h.view.viewState().size_max, 12.f);
    QCOMPARE(h.grab(), shown);

    // The next one that fits is shown, and said so.
    h.useVolume(uniformVolume(5, 6, 7, 1000));
    QCOMPARE(shownSignals, 1);
    QCOMPARE(voxelTextureWidth(h), 5);
}

void TestVolumeLoading::aVolumeGivenBeforeSetUpIsShownAtSetUp()
{
    // Two volumes before the context exists: only the last is uploaded, and
    // only it is said to be shown.
    Harness h(64, 48);
    int shownSignals = 0;
    QObject::connect(&h.view, &CocoaOpenGLView::volumeShown, [&] { ++shownSignals; });
    h.useVolume(uniformVolume(9, 4, 4, 1000));
    h.useVolume(uniformVolume(3, 8, 2, 1000));
    QVERIFY(!h.view.isSetUp());
    QVERIFY(!h.view.shownVolume());
    QCOMPARE(shownSignals, 0);
    h.grab();
    QVERIFY(h.view.isSetUp());
    QCOMPARE(shownSignals, 1);
    expectExtents(h.view.viewState(), 3, 8, 2);
    QCOMPARE(voxelTextureWidth(h), 3);
}

QUENFAR_GL_TEST_MAIN(TestVolumeLoading)
#include "tst_volume_loading.moc"
