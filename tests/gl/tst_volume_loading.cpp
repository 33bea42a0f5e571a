// The loader in the view: what reaches the GL, and what happens when a
// volume cannot be used. A file the user chose only raises the "Quenfar"
// alert and keeps what is shown (or, with nothing shown yet, goes on with
// the second built-in dataset); a built-in dataset that fails is fatal.

#include "GlTestSupport.h"
#include "ResourceLocator.h"
#include "StrictGlTest.h"
#include "VolumeFormatError.h"

using namespace gltest;

namespace {

const QString kFormatError = QString::fromLatin1(VolumeFormatError::kMessage);
const QString kInflationError = QStringLiteral("bzip2: BZ2_bzDecompress failed");

// A directory standing in for the application's datasets: small volumes
// under the built-in names.
struct BuiltIns {
    QTemporaryDir dir;

    void put(int index, const QByteArray& fileBytes)
    {
        const QString name = index == 0 ? QStringLiteral("stagbeetle277x277x164.dat.bz2")
                                        : QStringLiteral("XMasTree.dat.bz2");
        QVERIFY(!writeFile(dir, name, fileBytes).isEmpty());
    }
    ResourceLocator locator() const { return ResourceLocator({dir.path()}); }
};

void expectExtents(const ViewState& s, float x, float y, float z)
{
    const float largest = std::max({x, y, z});
    QCOMPARE(s.size_max, largest);
    QCOMPARE(s.size_min, std::min({x, y, z}));
    QCOMPARE(s.size_x, x / largest);
    QCOMPARE(s.size_y, y / largest);
    QCOMPARE(s.size_z, z / largest);
}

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

    void compressedChosenFileIsInflated();
    void badChosenFileKeepsWhatIsShown_data();
    void badChosenFileKeepsWhatIsShown();
    void badChosenFileWithNothingShownFallsBack();
    void volumeBeyondTheGraphicsCardIsRefused();
    void cancelledChoiceLoadsTheSecondBuiltIn();
    void badBuiltInIsFatal_data();
    void badBuiltInIsFatal();
};

void TestVolumeLoading::compressedChosenFileIsInflated()
{
    Harness h(64, 48);
    h.useVolume(compressed(uniformVolume(10, 6, 4, 500)), QStringLiteral("v.dat.bz2"));
    h.grab();
    expectExtents(h.view.viewState(), 10, 6, 4);
    QCOMPARE(voxelTextureWidth(h), 10);
    QVERIFY(h.alerts.isEmpty());
}

void TestVolumeLoading::badChosenFileKeepsWhatIsShown_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray good = uniformVolume(4, 4, 4, 100);
    QTest::newRow("one byte short")
        << QStringLiteral("v.dat") << good.left(good.size() - 1) << kFormatError;
    QTest::newRow("one byte extra")
        << QStringLiteral("v.dat") << good + QByteArray(1, '\0') << kFormatError;
    QTest::newRow("empty") << QStringLiteral("v.dat") << QByteArray() << kFormatError;
    QTest::newRow("shorter than a header")
        << QStringLiteral("v.dat") << QByteArray(5, '\1') << kFormatError;
    QTest::newRow("compressed but named .dat")
        << QStringLiteral("v.dat") << compressed(good) << kFormatError;
    QTest::newRow("not bzip2") << QStringLiteral("v.dat.bz2") << QByteArray("not bzip2 at all")
                               << kInflationError;
    QTest::newRow("unreadable") << QString() << QByteArray() << kFormatError;
}

void TestVolumeLoading::badChosenFileKeepsWhatIsShown()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    Harness h(64, 48);
    h.useVolume(uniformVolume(12, 6, 3, 2000));
    h.grab();
    const ViewState before = h.view.viewState();
    const QImage shown = h.grab();

    if (name.isEmpty())
        h.chooser.path = h.dir.filePath(QStringLiteral("does-not-exist.dat"));
    else
        h.useVolume(bytes, name);
    h.view.loadData(nullptr);

    QCOMPARE(h.alerts, QStringList{message});
    QCOMPARE(h.doc.settings().datasetPopUp, 2);
    const ViewState& after = h.view.viewState();
    QCOMPARE(after.size_max, before.size_max);
    QCOMPARE(after.size_min, before.size_min);
    QCOMPARE(after.size_z, before.size_z);
    QCOMPARE(after.maxsum, before.maxsum);
    QCOMPARE(voxelTextureWidth(h), 12);
    QCOMPARE(h.grab(), shown);
}

void TestVolumeLoading::badChosenFileWithNothingShownFallsBack()
{
    BuiltIns builtIns;
    builtIns.put(1, compressed(uniformVolume(6, 5, 4, 3000)));
    Harness h(64, 48);
    h.view.setResourceLocator(builtIns.locator());
    h.useVolume(QByteArray("garbage"), QStringLiteral("v.dat"));
    h.grab();

    // Reported, then on as a cancel would: the second built-in dataset.
    QCOMPARE(h.alerts, QStringList{kFormatError});
    QCOMPARE(h.doc.settings().datasetPopUp, 1);
    QVERIFY(h.view.isSetUp());
    expectExtents(h.view.viewState(), 6, 5, 4);
}

void TestVolumeLoading::volumeBeyondTheGraphicsCardIsRefused()
{
    Harness h(64, 48);
    h.useVolume(uniformVolume(12, 6, 3, 2000));
    const QImage shown = h.grab();
    GLint largest = 0;
    h.inContext([&](QOpenGLFunctions_2_0& gl, QOpenGLFunctions&) {
        gl.glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &largest);
    });
    QVERIFY(largest > 0 && largest < 65535);

    // One voxel longer than the card takes along a side: refused before
    // anything of it reaches the card, and the volume on screen stays.
    h.useVolume(uniformVolume(std::uint16_t(largest + 1), 1, 2, 1000), QStringLiteral("wide.dat"));
    h.view.loadData(nullptr);
    QCOMPARE(h.alerts, QStringList{QStringLiteral("the graphics card takes at most %1 voxels along "
                                                  "a side; the volume is %2 × 1 × 2")
                                       .arg(largest)
                                       .arg(largest + 1)});
    QCOMPARE(h.details, QStringList{QStringLiteral("“wide.dat” could not be loaded.")});
    QCOMPARE(voxelTextureWidth(h), 12);
    QCOMPARE(h.view.viewState().size_max, 12.f);
    QCOMPARE(h.grab(), shown);
}

void TestVolumeLoading::cancelledChoiceLoadsTheSecondBuiltIn()
{
    BuiltIns builtIns;
    builtIns.put(1, compressed(uniformVolume(7, 3, 2, 1000)));
    Harness h(64, 48);
    h.view.setResourceLocator(builtIns.locator());
    h.chooser.path.reset(); // the user cancels
    h.grab();
    QCOMPARE(h.chooser.calls, 1);
    QCOMPARE(h.doc.settings().datasetPopUp, 1);
    QVERIFY(h.alerts.isEmpty());
    expectExtents(h.view.viewState(), 7, 3, 2);
}

void TestVolumeLoading::badBuiltInIsFatal_data()
{
    QTest::addColumn<QByteArray>("resource"); // empty: missing
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QByteArray() << kFormatError;
    QTest::newRow("corrupt bzip2") << QByteArray("BZh9 but no stream") << kInflationError;
    QTest::newRow("inflates to a non-volume") << compressed(QByteArray(100, '\7')) << kFormatError;
}

void TestVolumeLoading::badBuiltInIsFatal()
{
    QFETCH(QByteArray, resource);
    QFETCH(QString, message);
    BuiltIns builtIns;
    if (!resource.isEmpty())
        builtIns.put(0, resource);
    Harness h(64, 48);
    h.useVolume(uniformVolume(4, 4, 4, 100));
    h.grab();
    QVERIFY(h.view.isSetUp());

    h.view.setResourceLocator(builtIns.locator());
    h.doc.settings().datasetPopUp = 0;
    const FatalTrap trap;
    QString fatal;
    try {
        h.view.loadData(nullptr);
    } catch (const FatalRaised& raised) {
        fatal = raised.message;
    }
    QCOMPARE(fatal, message);
    QVERIFY(h.alerts.isEmpty());
}

QUENFAR_GL_TEST_MAIN(TestVolumeLoading)
#include "tst_volume_loading.moc"
