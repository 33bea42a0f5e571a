// Volumes in patient space read back from the window: a mark at a known
// side of the patient lands on the side of the image each view and
// convention puts it, compositing runs from the side the viewer is on, and
// the 3D view stands the patient up. Volumes in index order keep the views
// they always had.

#include "GlTestSupport.h"
#include "PatientSpace.h"
#include "RayCastingPass.h"
#include "RenderMethods.h"
#include "StrictGlTest.h"
#include "VolumeSource.h"

#include <cmath>

using namespace gltest;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kN = 16;

enum class Mark { Left, Anterior, Superior };

// A 16³ LPS volume (x toward the patient's left, y posterior, z superior),
// empty but for one 4³ block of 4095 at the middle of the face toward
// `mark`'s side.
QByteArray markedVolume(Mark mark)
{
    std::vector<std::uint16_t> v(std::size_t(kN) * kN * kN, 0);
    const auto in = [](int c, int lo) { return c >= lo && c < lo + 4; };
    for (int k = 0; k < kN; ++k)
        for (int j = 0; j < kN; ++j)
            for (int i = 0; i < kN; ++i) {
                const bool hit = mark == Mark::Left       ? in(i, 12) && in(j, 6) && in(k, 6)
                                 : mark == Mark::Anterior ? in(j, 0) && in(i, 6) && in(k, 6)
                                                          : in(k, 12) && in(i, 6) && in(j, 6);
                if (hit)
                    v[std::size_t(i + kN * (j + kN * k))] = 4095;
            }
    return volumeBlock(kN, kN, kN, v);
}

PatientView::Convention conventionOf(bool neurological)
{
    return neurological ? PatientView::Convention::Neurological
                        : PatientView::Convention::Radiological;
}

void show(Harness& h, const QByteArray& block, bool oriented, bool neurological)
{
    std::optional<PatientSpace> patient;
    if (oriented)
        patient = PatientSpace{};
    h.view.setVolume(VolumeSource::volumeOf(block, {1, 1, 1}), patient);
    h.view.setConvention(conventionOf(neurological));
}

void show2D(Harness& h, int method, int direction)
{
    SettingsSet& s = h.doc.settings();
    s.modusPopUp = RenderMethods::Mode2D;
    s.method2DPopUp = method;
    s.directionPopUp = direction;
    s.zoom2DSlider = 1;
    s.offsetX2DSlider = 0;
    s.offsetY2DSlider = 0;
    h.view.loadTransferFunction(nullptr);
}

// Where the bright pixels (red above 128) lie from the window's centre:
// "left", "right", "top", "bottom", or "centre" within 5 pixels; "none"
// when there are none.
QString brightSide(Harness& h)
{
    const std::vector<std::uint8_t> window = h.readWindow();
    double sx = 0;
    double sy = 0;
    int count = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (h.pixel(window, x, y)[0] > 128) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++count;
            }
    if (count == 0)
        return QStringLiteral("none");
    const double dx = sx / count - kWidth / 2.0;
    const double dy = sy / count - kHeight / 2.0; // the GL's rows run up
    if (std::abs(dx) < 5 && std::abs(dy) < 5)
        return QStringLiteral("centre");
    if (std::abs(dx) > std::abs(dy))
        return dx > 0 ? QStringLiteral("right") : QStringLiteral("left");
    return dy > 0 ? QStringLiteral("top") : QStringLiteral("bottom");
}

// The sides of the left, anterior and superior marks, each in a volume of
// its own, drawn by `draw`.
template <typename Draw> QStringList markSides(bool oriented, bool neurological, Draw draw)
{
    QStringList sides;
    for (Mark mark : {Mark::Left, Mark::Anterior, Mark::Superior}) {
        Harness h(kWidth, kHeight);
        show(h, markedVolume(mark), oriented, neurological);
        draw(h);
        sides << brightSide(h);
    }
    return sides;
}

// The share of red at the centre of a compositing frame of two slabs
// across the viewing axis of `direction`: red (4095) toward the axis's high
// end, green (2048) toward its low end, or the other way. With `shortcuts`
// the projection skips no empty space.
double redShare(int direction, bool redAtHighEnd, bool oriented, bool neurological,
                int shortcuts = 0)
{
    constexpr int n = 64;
    const int depthAxis = direction == 0 ? 1 : direction == 1 ? 2 : 0;
    Harness h(kWidth, kHeight);
    show(h, twoSlabVolume(n, depthAxis, redAtHighEnd), oriented, neurological);
    h.view.setDisabledShortcuts(shortcuts);
    auto points = std::make_shared<TransferFunction::PointList>();
    points->push_back({0, 60, {0, 1, 0, 1}});
    points->push_back({216, 60, {0, 1, 0, 1}});
    points->push_back({270, 60, {1, 0, 0, 1}});
    points->push_back({360, 60, {1, 0, 0, 1}});
    h.doc.transferFunction2DView().setPoints(points);
    show2D(h, RenderMethods::Compositing2D, direction);
    const Rgba8 c = h.pixel(h.readWindow(), kWidth / 2, kHeight / 2);
    return double(c[0]) / std::max(1, c[0] + c[1]);
}

// A cube of 3000 in the middle of a 32³ volume, the same after the
// stand-up turn, under a ramp: its lit pictures must match.
QImage litCube(int method, bool oriented)
{
    constexpr int n = 32;
    std::vector<std::uint16_t> v(std::size_t(n) * n * n, 0);
    for (int k = 8; k < 24; ++k)
        for (int j = 8; j < 24; ++j)
            for (int i = 8; i < 24; ++i)
                v[std::size_t(i + n * (j + n * k))] = 3000;
    Harness h(kWidth, kHeight);
    show(h, volumeBlock(n, n, n, v), oriented, false);
    setRamp(h.doc.transferFunction3DView());
    h.doc.settings().modusPopUp = RenderMethods::Mode3D;
    h.doc.settings().method3DPopUp = method;
    h.doc.settings().latitudeSlider = 20;
    h.doc.settings().longitudeSlider = 30;
    h.view.loadTransferFunction(nullptr);
    return h.grab();
}

} // namespace

class TestPatientViews : public StrictGlTest {
    Q_OBJECT

private Q_SLOTS:
    void marksLandOnTheirSides_data();
    void marksLandOnTheirSides();
    void compositingRunsFromTheViewer_data();
    void compositingRunsFromTheViewer();
    void threeDStandsThePatientUp_data();
    void threeDStandsThePatientUp();
    void lightStaysWithTheViewer_data();
    void lightStaysWithTheViewer();
};

void TestPatientViews::marksLandOnTheirSides_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("oriented");
    QTest::addColumn<bool>("neurological");
    // Where the marks toward the patient's left, anterior and superior show.
    QTest::addColumn<QStringList>("sides");
    const auto sides = [](const char* l, const char* a, const char* s) {
        return QStringList{QString::fromLatin1(l), QString::fromLatin1(a), QString::fromLatin1(s)};
    };
    // Index order: x right, and y or z up, as the table has them.
    QTest::newRow("front, index order") << 0 << false << false << sides("right", "centre", "top");
    QTest::newRow("top, index order") << 1 << false << false << sides("right", "bottom", "centre");
    QTest::newRow("side, index order") << 2 << false << false << sides("centre", "left", "top");
    QTest::newRow("top, index order, neurological")
        << 1 << false << true << sides("right", "bottom", "centre");
    // Radiological: the patient's right on the screen's left.
    QTest::newRow("coronal, radiological") << 0 << true << false << sides("right", "centre", "top");
    QTest::newRow("axial, radiological") << 1 << true << false << sides("right", "top", "centre");
    QTest::newRow("sagittal, radiological") << 2 << true << false << sides("centre", "left", "top");
    // Neurological: the patient's right on the screen's right.
    QTest::newRow("coronal, neurological") << 0 << true << true << sides("left", "centre", "top");
    QTest::newRow("axial, neurological") << 1 << true << true << sides("left", "top", "centre");
    QTest::newRow("sagittal, neurological") << 2 << true << true << sides("centre", "left", "top");
}

void TestPatientViews::marksLandOnTheirSides()
{
    QFETCH(int, direction);
    QFETCH(bool, oriented);
    QFETCH(bool, neurological);
    QFETCH(QStringList, sides);
    // The maximum intensity shows a mark wherever it lies along the axis.
    QCOMPARE(markSides(oriented, neurological,
                       [direction](Harness& h) {
                           setRamp(h.doc.transferFunction2DView());
                           show2D(h, RenderMethods::MaximumIntensity2D, direction);
                       }),
             sides);
    // The slice through the middle of the axis shows the two marks across
    // it at the same sides.
    const QStringList slices = markSides(oriented, neurological, [direction](Harness& h) {
        setRamp(h.doc.transferFunction2DView());
        show2D(h, RenderMethods::Slice2D, direction);
        h.doc.settings().sliceSlider = 0.5f;
    });
    for (int m = 0; m < 3; ++m)
        if (sides[m] != QLatin1String("centre"))
            QCOMPARE(slices[m], sides[m]);
}

void TestPatientViews::compositingRunsFromTheViewer_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("oriented");
    QTest::addColumn<bool>("neurological");
    QTest::addColumn<bool>("nearIsHigh"); // the viewer is on the axis's high side
    QTest::newRow("top, index order: from above") << 1 << false << false << true;
    QTest::newRow("coronal, radiological: from the front") << 0 << true << false << false;
    QTest::newRow("axial, radiological: from the feet") << 1 << true << false << false;
    QTest::newRow("sagittal, radiological: from the left") << 2 << true << false << true;
    QTest::newRow("coronal, neurological: from behind") << 0 << true << true << true;
    QTest::newRow("axial, neurological: from above") << 1 << true << true << true;
}

void TestPatientViews::compositingRunsFromTheViewer()
{
    QFETCH(int, direction);
    QFETCH(bool, oriented);
    QFETCH(bool, neurological);
    QFETCH(bool, nearIsHigh);
    // Whichever slab is on the viewer's side covers much of the other.
    const double highRed = redShare(direction, true, oriented, neurological);
    const double lowRed = redShare(direction, false, oriented, neurological);
    const double nearRed = nearIsHigh ? highRed : lowRed;
    const double farRed = nearIsHigh ? lowRed : highRed;
    QVERIFY2(nearRed > 0.75 && farRed < 0.25,
             qPrintable(QStringLiteral("%1 vs %2").arg(nearRed).arg(farRed)));
    // Skipping the empty bricks walks from the same side.
    QCOMPARE(redShare(direction, nearIsHigh, oriented, neurological,
                      RayCastingPass::kNoEmptySpaceSkipping),
             nearRed);
}

void TestPatientViews::threeDStandsThePatientUp_data()
{
    QTest::addColumn<bool>("oriented");
    QTest::addColumn<QStringList>("sides");
    // In patient space a front view: superior up, the patient's left on the
    // screen's right, anterior toward the viewer.
    QTest::newRow("patient space")
        << true
        << QStringList{QStringLiteral("right"), QStringLiteral("centre"), QStringLiteral("top")};
    // In index order the box's +z faces the viewer and y runs up.
    QTest::newRow("index order") << false
                                 << QStringList{QStringLiteral("right"), QStringLiteral("bottom"),
                                                QStringLiteral("centre")};
}

void TestPatientViews::threeDStandsThePatientUp()
{
    QFETCH(bool, oriented);
    QFETCH(QStringList, sides);
    QCOMPARE(markSides(oriented, false,
                       [](Harness& h) {
                           setRamp(h.doc.transferFunction3DView());
                           h.doc.settings().modusPopUp = RenderMethods::Mode3D;
                           h.doc.settings().method3DPopUp = RenderMethods::MaximumIntensity3D;
                           h.view.loadTransferFunction(nullptr);
                       }),
             sides);
}

void TestPatientViews::lightStaysWithTheViewer_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("isosurface") << int(RenderMethods::Isosurface3D);
    QTest::newRow("shaded compositing") << int(RenderMethods::ShadedCompositing3D);
}

void TestPatientViews::lightStaysWithTheViewer()
{
    QFETCH(int, method);
    // The cube is its own image under the stand-up turn, so only a light
    // or a gradient that did not turn with the box could tell them apart.
    const QImage upright = litCube(method, true);
    const QImage indexed = litCube(method, false);
    QCOMPARE(upright.size(), indexed.size());
    int worst = 0;
    for (int y = 0; y < upright.height(); ++y)
        for (int x = 0; x < upright.width(); ++x) {
            const QRgb a = upright.pixel(x, y);
            const QRgb b = indexed.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    QVERIFY2(worst <= 3, qPrintable(QStringLiteral("largest difference %1").arg(worst)));
    QVERIFY(qRed(upright.pixel(kWidth / 2, kHeight / 2)) > 40);
}

QUENFAR_GL_TEST_MAIN(TestPatientViews)
#include "tst_patient_views.moc"
