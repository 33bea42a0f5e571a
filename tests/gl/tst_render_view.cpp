// The render view's mechanics, read back from the GL: the two ray targets
// at the default view, the window's background, set-up order and its guard,
// reloading, size changes, the redraw timer and the context discipline with
// two views.

#include "GlTestSupport.h"
#include "StrictGlTest.h"
#include "VolumeSource.h"

#include <QWidget>
#include <cmath>

using namespace gltest;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Where the default view projects a point of the box: eye at the origin,
// box centred 3 units ahead, vertical field of view 45 degrees.
struct Projection {
    double f = 1.0 / std::tan(45.0 * M_PI / 360.0);
    double aspect = double(float(kWidth) / float(kHeight));

    // The box x (or y) at depth `z` (box coordinates) seen through the
    // centre of pixel column `px` (or row, with vertical = true).
    double boxCoordinate(int px, double z, bool vertical) const
    {
        const int extent = vertical ? kHeight : kWidth;
        const double ndc = (px + 0.5) / extent * 2.0 - 1.0;
        const double distance = 3.0 - z;
        return ndc * distance / f * (vertical ? 1.0 : aspect);
    }
};

// 16 × 8 × 8: the box spans x ±1, y ±0.5, z ±0.5, so the window shows
// background all round it.
QByteArray flatBox()
{
    return uniformVolume(16, 8, 8, 1000);
}

// The same box with values rising along x, so that it lights differently.
QByteArray rampBox()
{
    std::vector<std::uint16_t> v(16 * 8 * 8);
    for (std::size_t n = 0; n < v.size(); ++n)
        v[n] = std::uint16_t(250 * (n % 16) + 100);
    return volumeBlock(16, 8, 8, v);
}

GLint textureLevelSize(Harness& h, GLenum unit, GLenum target, GLenum which)
{
    GLint value = -1;
    h.inContext([&](QOpenGLFunctions_2_0& gl, QOpenGLFunctions&) {
        gl.glActiveTexture(unit);
        gl.glGetTexLevelParameteriv(target, 0, which, &value);
    });
    return value;
}

class CountingView : public CocoaOpenGLView {
public:
    int paints = 0;

protected:
    void paintGL() override
    {
        ++paints;
        CocoaOpenGLView::paintGL();
    }
};

} // namespace

class TestRenderView : public StrictGlTest {
    Q_OBJECT

private Q_SLOTS:

    void backgroundStaysClear();
    void rayTargetsHoldEntryAndExit_data();
    void rayTargetsHoldEntryAndExit();
    void onlyTheNearFaceIsInTheFrontTarget();
    void uncoveredPixelsAreClearInBothTargets();
    void everyModeButZeroRayCasts();
    void framesWaitForTheDocument();
    void loadingTwiceKeepsOnlyTheSecondVolume();
    void sizeChangeKeepsTheFourNames();
    void timerKeepsRedrawing();
    void anUnchangedFrameIsShownAgain_data();
    void anUnchangedFrameIsShownAgain();
    void aDragDrawsSmallerFramesThenAFullOne();
    void gradientsAreMadeForTheFirstLitFrame();
    void theOtherProgramsAreBuiltOnceAFrameIsShown();
    void spacingGivesTheBoxItsPhysicalShape();
    void eachViewUsesItsOwnContext();
    void aNewContextIsSetUpAfresh();
    void exportedFrameEqualsTheWindowFrame_data();
    void exportedFrameEqualsTheWindowFrame();
};

void TestRenderView::backgroundStaysClear()
{
    Harness h(kWidth, kHeight);
    h.useVolume(flatBox());
    h.doc.settings().method3DPopUp = 0;
    const std::vector<std::uint8_t> window = h.readWindow();
    QVERIFY(h.view.isSetUp());
    for (const auto& [x, y] :
         {std::pair{0, 0}, {kWidth - 1, kHeight - 1}, {kWidth / 2, 5}, {5, kHeight / 2}})
        QCOMPARE(h.pixel(window, x, y), (Rgba8{0, 0, 0, 0}));
}

void TestRenderView::rayTargetsHoldEntryAndExit_data()
{
    QTest::addColumn<int>("px");
    QTest::addColumn<int>("py");
    QTest::newRow("centre") << kWidth / 2 << kHeight / 2;
    QTest::newRow("left of centre") << 40 << 60;
    QTest::newRow("right, high") << 120 << 80;
    QTest::newRow("low") << 80 << 40;
}

void TestRenderView::rayTargetsHoldEntryAndExit()
{
    QFETCH(int, px);
    QFETCH(int, py);
    Harness h(kWidth, kHeight);
    h.useVolume(flatBox());
    h.readWindow();
    const RayPosition entry = decode(h.pixel(h.readFrontTarget(), px, py));
    const RayPosition exit = decode(h.pixel(h.readBackTarget(), px, py));
    QVERIFY(entry.covered);
    QVERIFY(exit.covered);

    // The near face z = +size_z is the entry, the far face z = −size_z the
    // exit; x and y follow the perspective, to one step of 1/1023.
    QCOMPARE(entry.z, 1023);
    QCOMPARE(exit.z, 0);
    const Projection p;
    const auto expect = [&](double boxZ, int pixel, bool vertical, double extent) {
        const double unit = p.boxCoordinate(pixel, boxZ, vertical) / (2.0 * extent) + 0.5;
        return unit * 1023.0;
    };
    QVERIFY(std::abs(entry.x - expect(0.5, px, false, 1.0)) <= 1.0);
    QVERIFY(std::abs(entry.y - expect(0.5, py, true, 0.5)) <= 1.0);
    QVERIFY(std::abs(exit.x - expect(-0.5, px, false, 1.0)) <= 1.0);
    QVERIFY(std::abs(exit.y - expect(-0.5, py, true, 0.5)) <= 1.0);
}

void TestRenderView::onlyTheNearFaceIsInTheFrontTarget()
{
    Harness h(kWidth, kHeight);
    h.useVolume(flatBox());
    h.readWindow();
    const std::vector<std::uint8_t> front = h.readFrontTarget();
    int covered = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const RayPosition r = decode(h.pixel(front, x, y));
            if (!r.covered)
                continue;
            ++covered;
            QCOMPARE(r.z, 1023);
        }
    }
    // The near face at distance 2.5 covers ±0.724 of the width and ±0.483
    // of the height: about 116 × 58 pixels.
    QVERIFY2(covered > 110 * 54 && covered < 120 * 62, qPrintable(QString::number(covered)));
}

void TestRenderView::uncoveredPixelsAreClearInBothTargets()
{
    Harness h(kWidth, kHeight);
    h.useVolume(flatBox());
    h.readWindow();
    const std::vector<std::uint8_t> front = h.readFrontTarget();
    const std::vector<std::uint8_t> back = h.readBackTarget();
    // Row 100 is above the box's top edge, column 5 left of its side.
    for (int x = 0; x < kWidth; ++x) {
        QCOMPARE(h.pixel(front, x, 100), (Rgba8{0, 0, 0, 0}));
        QCOMPARE(h.pixel(back, x, 100), (Rgba8{0, 0, 0, 0}));
    }
    for (int y = 0; y < kHeight; ++y) {
        QCOMPARE(h.pixel(front, 5, y), (Rgba8{0, 0, 0, 0}));
        QCOMPARE(h.pixel(back, 5, y), (Rgba8{0, 0, 0, 0}));
    }
}

void TestRenderView::everyModeButZeroRayCasts()
{
    Harness h(kWidth, kHeight);
    h.useVolume(flatBox());
    setConstant(h.doc.transferFunction3DView(), {1, 0.5f, 0, 1}, 60);
    h.doc.settings().method3DPopUp = 0;
    h.view.loadTransferFunction(nullptr);
    const QImage mode1 = h.grab();
    h.doc.settings().modusPopUp = 5;
    QCOMPARE(h.grab(), mode1);
    QVERIFY(mode1.pixelColor(kWidth / 2, kHeight / 2).red() > 100);
}

void TestRenderView::framesWaitForTheDocument()
{
    DocumentModel doc;
    doc.settings().method3DPopUp = 0;

    CocoaOpenGLView view;
    view.redrawTimer()->stop();
    view.resize(kWidth, kHeight);
    view.setVolume(VolumeSource::volumeOf(flatBox()));
    // A frame without a document makes the context and uploads the volume,
    // but only clears.
    const QImage before = view.grabFramebuffer();
    QVERIFY(view.isSetUp());
    QCOMPARE(view.viewState().size_max, 16.0f);
    QCOMPARE(before.pixelColor(kWidth / 2, kHeight / 2), QColor(0, 0, 0));

    view.setDoc(&doc);
    QVERIFY(view.grabFramebuffer().pixelColor(kWidth / 2, kHeight / 2) != QColor(0, 0, 0));
}

void TestRenderView::loadingTwiceKeepsOnlyTheSecondVolume()
{
    Harness h(kWidth, kHeight);
    h.useVolume(uniformVolume(16, 8, 8, 4095));
    h.doc.settings().method3DPopUp = 2; // maximum intensity shows the value
    setRamp(h.doc.transferFunction3DView());
    h.view.loadTransferFunction(nullptr);
    const Rgba8 first = h.pixel(h.readWindow(), kWidth / 2, kHeight / 2);

    h.useVolume(uniformVolume(8, 12, 4, 1024));
    const ViewState& s = h.view.viewState();
    QCOMPARE(s.size_max, 12.0f);
    QCOMPARE(s.size_min, 4.0f);
    QCOMPARE(s.size_x, 8.0f / 12.0f);
    QCOMPARE(s.size_y, 1.0f);
    QCOMPARE(s.size_z, 4.0f / 12.0f);
    QCOMPARE(s.maxsum, float(1024 * 16 / 65535.0));
    QCOMPARE(textureLevelSize(h, GL_TEXTURE0, GL_TEXTURE_3D, GL_TEXTURE_WIDTH), 8);
    QCOMPARE(textureLevelSize(h, GL_TEXTURE0, GL_TEXTURE_3D, GL_TEXTURE_HEIGHT), 12);
    QCOMPARE(textureLevelSize(h, GL_TEXTURE0, GL_TEXTURE_3D, GL_TEXTURE_DEPTH), 4);

    // The centre now shows the second volume's value through the ramp.
    const Rgba8 second = h.pixel(h.readWindow(), kWidth / 2, kHeight / 2);
    const std::array<double, 4> c =
        tableAt(ColourTable::build(h.doc.transferFunction3DView()), unitValue(1024));
    const double expected = c[0] * c[3] / 255.0;
    QVERIFY2(std::abs(second[0] - expected) <= 2.0,
             qPrintable(QStringLiteral("%1 vs %2").arg(second[0]).arg(expected)));
    QVERIFY(first[0] > second[0] + 100);
}

void TestRenderView::sizeChangeKeepsTheFourNames()
{
    Harness h(64, 48);
    h.useVolume(flatBox());
    h.readWindow();
    const ViewState before = h.view.viewState();
    QVERIFY(before.fboFront && before.fboBack && before.frontTexture && before.backTexture);
    QCOMPARE(before.w, 64u);
    QCOMPARE(before.h, 48u);

    h.view.resize(100, 80);
    h.readWindow();
    const ViewState& after = h.view.viewState();
    QCOMPARE(after.fboFront, before.fboFront);
    QCOMPARE(after.fboBack, before.fboBack);
    QCOMPARE(after.frontTexture, before.frontTexture);
    QCOMPARE(after.backTexture, before.backTexture);
    QCOMPARE(after.w, 100u);
    QCOMPARE(after.h, 80u);
    for (GLenum unit : {GLenum(GL_TEXTURE2), GLenum(GL_TEXTURE3)}) {
        QCOMPARE(textureLevelSize(h, unit, GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WIDTH), 100);
        QCOMPARE(textureLevelSize(h, unit, GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_HEIGHT), 80);
    }
}

void TestRenderView::timerKeepsRedrawing()
{
    DocumentModel doc;
    doc.settings().method3DPopUp = 0;
    CountingView view;
    view.setVolume(VolumeSource::volumeOf(flatBox()));
    view.setDoc(&doc);
    view.resize(kWidth, kHeight);
    QCOMPARE(view.redrawTimer()->interval(), 100);
    QVERIFY(view.redrawTimer()->isActive());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.isSetUp());
    QTRY_VERIFY(view.framesDrawn() > 0);
    // A setting changed behind the view's back shows at the next tick: the
    // timer looks every 0.1 s.
    for (int turn = 1; turn <= 5; ++turn) {
        const int drawn = view.framesDrawn();
        doc.settings().latitudeSlider = float(10 * turn);
        QTRY_VERIFY_WITH_TIMEOUT(view.framesDrawn() == drawn + 1, 1000);
    }
    // With nothing new, ticks ask for nothing: no paint in ten periods.
    const int paints = view.paints;
    QTest::qWait(1000);
    QCOMPARE(view.paints, paints);
}

void TestRenderView::anUnchangedFrameIsShownAgain_data()
{
    // What changes between two displays; the second is drawn anew only
    // when one of the frame's inputs changed.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("nothing") << "nothing" << false;
    QTest::newRow("a setting") << "setting" << true;
    QTest::newRow("the colour table") << "table" << true;
    QTest::newRow("the volume") << "volume" << true;
    QTest::newRow("the size") << "size" << true;
}

void TestRenderView::anUnchangedFrameIsShownAgain()
{
    QFETCH(QString, change);
    QFETCH(bool, drawn);
    Harness h(kWidth, kHeight);
    h.useVolume(flatBox());
    h.doc.settings().method3DPopUp = 1; // shaded: gradients, bricks, jitter
    const QImage first = h.grab();
    const int drawnBefore = h.view.framesDrawn();
    if (change == QLatin1String("setting"))
        h.doc.settings().latitudeSlider = 30;
    else if (change == QLatin1String("table"))
        h.view.loadTransferFunction(nullptr);
    else if (change == QLatin1String("volume"))
        h.useVolume(flatBox());
    else if (change == QLatin1String("size"))
        h.view.resize(kWidth + 2, kHeight);
    const QImage second = h.grab();
    QCOMPARE(h.view.framesDrawn(), drawnBefore + (drawn ? 1 : 0));
    if (drawn)
        return;
    QVERIFY(h.view.framesReused() > 0);
    // What is shown again is, bit for bit, what a fresh drawing of the same
    // inputs gives.
    h.doc.settings().latitudeSlider = 30;
    h.grab();
    h.doc.settings().latitudeSlider = 0;
    const QImage fresh = h.grab();
    QCOMPARE(h.view.framesDrawn(), drawnBefore + 2);
    QCOMPARE(second, first);
    QCOMPARE(fresh, second);
}

void TestRenderView::aDragDrawsSmallerFramesThenAFullOne()
{
    Harness h(kWidth, kHeight);
    h.useVolume(flatBox());
    h.view.setInteractiveQuality(true);
    h.view.setFrameBudgetMs(1e-6); // every frame is over budget
    h.view.show();                 // so that the full frame after the drag paints by itself
    QVERIFY(QTest::qWaitForWindowExposed(&h.view));
    const QImage still = h.grab();
    QVERIFY(!h.view.showsReducedFrame());
    QTest::qWait(2 * CocoaOpenGLView::kSettleMs);

    // One change alone is drawn in full; one that follows it closely is a
    // drag, drawn smaller and stretched over the drawable.
    h.doc.settings().latitudeSlider = 20;
    const QImage first = h.grab();
    QVERIFY(!h.view.showsReducedFrame());
    h.doc.settings().latitudeSlider = 0;
    const QImage dragged = h.grab();
    QVERIFY(h.view.showsReducedFrame());
    QCOMPARE(dragged.size(), still.size());
    QVERIFY(dragged != still);
    // Coarse, but the same picture: the box covers about the same pixels.
    int agree = 0;
    for (int y = 0; y < still.height(); ++y)
        for (int x = 0; x < still.width(); ++x)
            agree += (qGray(still.pixel(x, y)) > 8) == (qGray(dragged.pixel(x, y)) > 8);
    QVERIFY2(agree > 0.8 * still.width() * still.height(), qPrintable(QString::number(agree)));

    // Once the changes stop, a full frame follows by itself, the same bit
    // for bit as one drawn without any drag.
    const int drawn = h.view.framesDrawn();
    QTRY_VERIFY_WITH_TIMEOUT(!h.view.showsReducedFrame(), 2000);
    QCOMPARE(h.view.framesDrawn(), drawn + 1);
    QCOMPARE(h.grab(), still);
}

void TestRenderView::gradientsAreMadeForTheFirstLitFrame()
{
    const auto gradientWidth = [](Harness& h) {
        return textureLevelSize(h, GL_TEXTURE0 + TextureUnit::kGradients, GL_TEXTURE_3D,
                                GL_TEXTURE_WIDTH);
    };
    const auto shadedFrom = [](const QByteArray& volume) {
        Harness fresh(kWidth, kHeight);
        fresh.useVolume(volume);
        fresh.doc.settings().method3DPopUp = RenderMethods::ShadedCompositing3D;
        return fresh.grab();
    };
    Harness h(kWidth, kHeight);
    h.useVolume(rampBox());
    h.doc.settings().method3DPopUp = RenderMethods::Compositing3D;
    h.grab();
    QCOMPARE(gradientWidth(h), 1);
    h.doc.settings().method3DPopUp = RenderMethods::ShadedCompositing3D;
    const QImage lit = h.grab();
    QCOMPARE(gradientWidth(h), 16);
    QCOMPARE(lit, shadedFrom(rampBox()));
    // Another volume drops the old gradients and lights with its own.
    h.useVolume(flatBox());
    QCOMPARE(gradientWidth(h), 1);
    const QImage relit = h.grab();
    QCOMPARE(gradientWidth(h), 16);
    QVERIFY(relit != lit);
    QCOMPARE(relit, shadedFrom(flatBox()));
}

void TestRenderView::theOtherProgramsAreBuiltOnceAFrameIsShown()
{
    const auto built = [](const ViewState& s) {
        int n = (s.shader_raypos != 0) + (s.shader_recolour != 0);
        for (GLuint p : s.shader_2d)
            n += p != 0;
        for (GLuint p : s.shader_3d)
            n += p != 0;
        return n;
    };
    const int all = int(RenderMethods::kTitles2D.size() + RenderMethods::kTitles3D.size()) + 2;
    Harness h(kWidth, kHeight);
    h.useVolume(rampBox());
    h.doc.settings().method3DPopUp = RenderMethods::MaximumIntensity3D;
    // A frame that is not shown (a grab) builds its own programs alone.
    h.grab();
    QCOMPARE(built(h.view.viewState()), 2);
    QTest::qWait(50);
    QCOMPARE(built(h.view.viewState()), 2);
    h.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.view));
    QTRY_COMPARE_WITH_TIMEOUT(built(h.view.viewState()), all, 5000);
    // They draw what a view that built them for its first frame draws.
    h.doc.settings().method3DPopUp = RenderMethods::AverageIntensity3D;
    Harness fresh(kWidth, kHeight);
    fresh.useVolume(rampBox());
    fresh.doc.settings().method3DPopUp = RenderMethods::AverageIntensity3D;
    QCOMPARE(h.grab(), fresh.grab());
}

void TestRenderView::spacingGivesTheBoxItsPhysicalShape()
{
    // 16 × 8 × 8 voxels twice as far apart along y and z as along x are a
    // cube, drawn as 16³ voxels of spacing 1 are: the same ray targets. The
    // spacing is a file's of another format, as ITK's reader gives it.
    Harness coarse(kWidth, kHeight);
    coarse.useVolume(uniformVolume(16, 8, 8, 1000), {0.5f, 1, 1});
    coarse.doc.settings().latitudeSlider = 30;
    coarse.doc.settings().longitudeSlider = 40;
    coarse.readWindow();
    const std::vector<std::uint8_t> coarseEntry = coarse.readFrontTarget();
    QCOMPARE(coarse.view.shownVolume()->spacing(), (std::array<float, 3>{0.5f, 1, 1}));
    QCOMPARE(coarse.view.viewState().size_y, 1.f);

    Harness cube(kWidth, kHeight);
    cube.useVolume(uniformVolume(16, 16, 16, 1000));
    cube.doc.settings().latitudeSlider = 30;
    cube.doc.settings().longitudeSlider = 40;
    cube.readWindow();
    QVERIFY(coarseEntry == cube.readFrontTarget());
    // And not what the same voxels at spacing 1 give.
    Harness flat(kWidth, kHeight);
    flat.useVolume(uniformVolume(16, 8, 8, 1000));
    flat.doc.settings().latitudeSlider = 30;
    flat.doc.settings().longitudeSlider = 40;
    flat.readWindow();
    QVERIFY(coarseEntry != flat.readFrontTarget());
}

void TestRenderView::eachViewUsesItsOwnContext()
{
    Harness a(kWidth, kHeight);
    Harness b(kWidth, kHeight);
    for (Harness* h : {&a, &b}) {
        h->useVolume(flatBox());
        h->doc.settings().method3DPopUp = 0;
        setConstant(h->doc.transferFunction3DView(), {0, 0, 1, 1}, 120);
        h->readWindow();
        h->view.loadTransferFunction(nullptr);
    }
    // Another view's context is current when the document of `a` rebuilds
    // its colour table; it must land in a's context and leave b's current.
    b.view.makeCurrent();
    QOpenGLContext* current = QOpenGLContext::currentContext();
    setConstant(a.doc.transferFunction3DView(), {1, 0, 0, 1}, 120);
    a.view.loadTransferFunction(nullptr);
    QCOMPARE(QOpenGLContext::currentContext(), current);
    b.view.doneCurrent();

    const Rgba8 ca = a.pixel(a.readWindow(), kWidth / 2, kHeight / 2);
    const Rgba8 cb = b.pixel(b.readWindow(), kWidth / 2, kHeight / 2);
    QCOMPARE(ca, (Rgba8{255, 0, 0, 255}));
    QCOMPARE(cb, (Rgba8{0, 0, 255, 255}));
}

void TestRenderView::aNewContextIsSetUpAfresh()
{
    // Moving the view to another window gives it a new context; the names
    // of the old one go with it and set-up runs again in the new one.
    Harness h(kWidth, kHeight);
    h.useVolume(flatBox());
    h.doc.settings().method3DPopUp = 0;
    setConstant(h.doc.transferFunction3DView(), {0, 1, 0, 1}, 120);
    QWidget first;
    QWidget second;
    for (QWidget* window : {&first, &second}) {
        h.view.setParent(window);
        h.view.move(0, 0);
        window->resize(kWidth, kHeight);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(h.view.isSetUp());
        QCOMPARE(h.pixel(h.readWindow(), kWidth / 2, kHeight / 2), (Rgba8{0, 255, 0, 255}));
    }
    h.view.setParent(nullptr); // the harness owns the view
}

QUENFAR_GL_TEST_MAIN(TestRenderView)
#include "tst_render_view.moc"

void TestRenderView::exportedFrameEqualsTheWindowFrame_data()
{
    QTest::addColumn<int>("modus");
    QTest::addColumn<int>("method");
    QTest::newRow("3D compositing") << 1 << 0;
    QTest::newRow("3D shaded") << 1 << 1;
    QTest::newRow("2D slice") << 0 << 0;
    QTest::newRow("2D compositing") << 0 << 3;
}

void TestRenderView::exportedFrameEqualsTheWindowFrame()
{
    QFETCH(int, modus);
    QFETCH(int, method);
    Harness h(kWidth, kHeight);
    h.useVolume(flatBox());
    h.doc.settings().modusPopUp = modus;
    h.doc.settings().method3DPopUp = method;
    h.doc.settings().method2DPopUp = method;
    h.doc.settings().longitudeSlider = 30;
    const QImage window = h.grab().convertToFormat(QImage::Format_RGB32);
    QVERIFY(qGray(window.pixel(kWidth / 2, kHeight / 2)) > 0);

    // The export target stands in for the window: the very same pixels.
    QCOMPARE(h.view.renderImage(QSize(kWidth, kHeight)), window);

    // Another size draws the picture for that size and gives the window its
    // own drawable back.
    const QImage large = h.view.renderImage(QSize(2 * kWidth, 2 * kHeight));
    QCOMPARE(large.size(), QSize(2 * kWidth, 2 * kHeight));
    QVERIFY(qGray(large.pixel(kWidth, kHeight)) > 0);
    QCOMPARE(h.view.viewState().w, std::uint32_t(kWidth));
    QCOMPARE(h.view.viewState().h, std::uint32_t(kHeight));
    QCOMPARE(h.grab().convertToFormat(QImage::Format_RGB32), window);

    QVERIFY(h.view.renderImage(QSize(0, 10)).isNull());
}
