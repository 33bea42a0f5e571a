// The 2D window read back from the window: a ramp across the image, shown
// through a grey ramp table, gives at each pixel the table's colour at
// clamp((v − low) / (high − low), 0, 1) for the 12-bit value v there; the
// full window is the picture without one.

#include "GlTestSupport.h"
#include "RenderMethods.h"
#include "SliceQuad.h"
#include "StrictGlTest.h"

#include <cmath>

using namespace gltest;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// 16 × 8 × 4, value 256·x + 128 whatever y and z: the slice and every
// projection along z show the same ramp.
QByteArray rampAcrossX()
{
    std::vector<std::uint16_t> v(16 * 8 * 4);
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 16; ++i)
                v[std::size_t(i + 16 * (j + 8 * k))] = std::uint16_t(256 * i + 128);
    return volumeBlock(16, 8, 4, v);
}

void show(Harness& h, int method, float low, float high)
{
    SettingsSet& s = h.doc.settings();
    s.modusPopUp = RenderMethods::Mode2D;
    s.method2DPopUp = method;
    s.directionPopUp = 1; // x across, y up, along z
    s.zoom2DSlider = 1;
    s.offsetX2DSlider = 0;
    s.offsetY2DSlider = 0;
    s.window2DLow = low;
    s.window2DHigh = high;
    h.view.loadTransferFunction(nullptr);
}

// The 12-bit value at the centre of pixel column `px`: the quad's texture
// coordinate there, between the texel centres of the ramp.
double valueAt(const Harness& h, int px)
{
    SliceQuad::Input in;
    in.w = h.view.viewState().w;
    in.h = h.view.viewState().h;
    in.zoom = h.doc.settings().zoom2DSlider;
    in.direction = h.doc.settings().directionPopUp;
    in.volume = h.view.viewState().statistics();
    const SliceQuad q = SliceQuad::compute(in);
    const SliceQuad::Vertex& a = q.vertices[0];
    const SliceQuad::Vertex& b = q.vertices[2];
    const double s = a.s + (px + 0.5 - a.x) / (b.x - a.x) * (b.s - a.s);
    return 256.0 * (s * 16.0 - 0.5) + 128.0;
}

} // namespace

class TestDisplayWindow : public StrictGlTest {
    Q_OBJECT

private Q_SLOTS:
    void pixelsFollowTheWindow_data();
    void pixelsFollowTheWindow();
    void aWindowThatHoldsNothingIsTheFullRange_data();
    void aWindowThatHoldsNothingIsTheFullRange();
};

void TestDisplayWindow::pixelsFollowTheWindow_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<float>("low");
    QTest::addColumn<float>("high");
    for (const auto& [name, method] :
         {std::pair{"slice", int(RenderMethods::Slice2D)},
          std::pair{"maximum", int(RenderMethods::MaximumIntensity2D)}}) {
        const auto row = [&](const char* window, float low, float high) {
            QTest::addRow("%s, %s", name, window) << method << low << high;
        };
        row("full", 0, 4095);
        row("1000 to 3000", 1000, 3000);
        row("lower half", 0, 2048);
        row("top", 3500, 4095);
        row("narrow", 2000, 2100);
        row("threshold", 2000, 2001);
    }
}

void TestDisplayWindow::pixelsFollowTheWindow()
{
    QFETCH(int, method);
    QFETCH(float, low);
    QFETCH(float, high);
    Harness h(kWidth, kHeight);
    h.useVolume(rampAcrossX());
    setRamp(h.doc.transferFunction2DView());
    show(h, method, low, high);
    const std::vector<std::uint8_t> window = h.readWindow();
    const ColourTable::Bytes table = ColourTable::build(h.doc.transferFunction2DView());
    const bool full = low == 0 && high == 4095;
    // The table's coordinate of a value: the full window's is the value's
    // own unit scale (v·16/65535), as without a window.
    const auto expectedAt = [&](double v) {
        const double t = full ? v * 16.0 / 65535.0 : std::clamp((v - low) / (high - low), 0.0, 1.0);
        return tableAt(table, t)[0];
    };
    int clampedLow = 0;
    int clampedHigh = 0;
    for (int px = 44; px <= 116; px += 4) {
        const double v = valueAt(h, px);
        QVERIFY(v > 128 && v < 3968);
        // The value in single precision, a little either way: at a narrow
        // window's edge a step of the value is a step of the table.
        const double a = expectedAt(v - 1.5);
        const double b = expectedAt(v + 1.5);
        const Rgba8 c = h.pixel(window, px, kHeight / 2);
        QVERIFY2(c[0] >= std::min(a, b) - 2 && c[0] <= std::max(a, b) + 2,
                 qPrintable(QStringLiteral("pixel %1 (value %2): %3, expected %4 to %5")
                                .arg(px)
                                .arg(v)
                                .arg(c[0])
                                .arg(a)
                                .arg(b)));
        QCOMPARE(c[3], 255);
        clampedLow += c[0] == 0;
        clampedHigh += c[0] == 255;
    }
    // Every window but the full one cuts the ramp at an end.
    if (!full)
        QVERIFY(clampedLow + clampedHigh > 0);
}

void TestDisplayWindow::aWindowThatHoldsNothingIsTheFullRange_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<float>("low");
    QTest::addColumn<float>("high");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int slice = RenderMethods::Slice2D;
    const int average = RenderMethods::AverageIntensity2D;
    const int compositing = RenderMethods::Compositing2D;
    QTest::newRow("slice, reversed") << slice << 3000.f << 1000.f;
    QTest::newRow("slice, empty") << slice << 2000.f << 2000.f;
    QTest::newRow("slice, beyond the range") << slice << -500.f << 9000.f;
    QTest::newRow("average, not a number") << average << nan << 3000.f;
    QTest::newRow("compositing, above the range") << compositing << 5000.f << 6000.f;
}

void TestDisplayWindow::aWindowThatHoldsNothingIsTheFullRange()
{
    QFETCH(int, method);
    QFETCH(float, low);
    QFETCH(float, high);
    Harness h(kWidth, kHeight);
    h.useVolume(rampAcrossX());
    setRamp(h.doc.transferFunction2DView());
    show(h, method, 0, 4095);
    const std::vector<std::uint8_t> full = h.readWindow();
    show(h, method, 1000, 3000);
    QVERIFY2(h.readWindow() != full, "a window changes nothing: the test shows nothing");
    show(h, method, low, high);
    QVERIFY(h.readWindow() == full);
}

QUENFAR_GL_TEST_MAIN(TestDisplayWindow)
#include "tst_display_window.moc"
