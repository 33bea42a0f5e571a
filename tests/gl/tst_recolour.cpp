// A colour-table edit in maximum or average intensity recolours the values
// the last frame's march kept instead of marching again: the frame must be
// the one a renderer that never saw the old table draws, to the bit, and
// any other change since the kept frame must march again.

#include "GlTestSupport.h"
#include "OffscreenGlContext.h"
#include "SettingsSet.h"
#include "StrictGlTest.h"
#include "Volume.h"
#include "VolumeRenderer.h"

#include <QOpenGLFramebufferObject>

using namespace gltest;

namespace {

constexpr QSize kSize(64, 48);

// Empty (0) for x < 8, so that bricks are skipped; above it values across
// the whole 12-bit range, different along every axis.
Volume patternVolume(std::uint16_t offset = 0)
{
    constexpr int n = 24;
    std::vector<std::uint16_t> v(std::size_t(n) * n * n, 0);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 8; x < n; ++x)
                v[std::size_t((z * n + y) * n + x)] =
                    std::uint16_t((x * 131 + y * 517 + z * 1013 + offset) % 4096);
    return Volume::fromBlock(volumeBlock(n, n, n, v));
}

// Colour and opacity ramps, each channel its own; `opacityAtZero` is the
// opacity of entry 0, which decides the reach of the empty bricks.
ColourTable::Bytes table(int seed, std::uint8_t opacityAtZero)
{
    ColourTable::Bytes t{};
    for (int i = 0; i < 256; ++i) {
        t[std::size_t(4 * i)] = std::uint8_t((i * (3 + seed)) % 256);
        t[std::size_t(4 * i + 1)] = std::uint8_t(255 - i);
        t[std::size_t(4 * i + 2)] = std::uint8_t((i * 7 + seed * 40) % 256);
        t[std::size_t(4 * i + 3)] = std::uint8_t(i);
    }
    t[3] = opacityAtZero;
    return t;
}

SettingsSet settingsFor(int modus, int method)
{
    SettingsSet s = DocumentModel().settings();
    s.modusPopUp = modus;
    if (modus == RenderMethods::Mode3D) {
        s.method3DPopUp = method;
        s.latitudeSlider = 25;
        s.longitudeSlider = -35;
    } else {
        s.method2DPopUp = method;
        s.zoom2DSlider = 1.2f;
    }
    return s;
}

// The frame `settings` draw into `target`, as its bytes (alpha too).
QImage frame(VolumeRenderer& renderer, const SettingsSet& settings,
             QOpenGLFramebufferObject& target)
{
    renderer.draw(settings, target.handle(), target.size());
    currentGL20()->glFinish();
    return target.toImage();
}

// The frame of a renderer that has only ever seen `volume` and `t`.
QImage freshFrame(const Volume& volume, const ColourTable::Bytes& t, const SettingsSet& settings,
                  QOpenGLFramebufferObject& target)
{
    VolumeRenderer renderer;
    if (!renderer.upload(volume).isEmpty())
        return {};
    renderer.upload(t);
    return frame(renderer, settings, target);
}

// Where two frames of the same size first differ, for the failure message.
QString firstDifference(const QImage& a, const QImage& b)
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(b.pixel(x, y), 8, 16, QLatin1Char('0'));
    return QString();
}

// What changes besides the table between the kept frame and the next.
enum class Change {
    None,
    NoEdit,
    Settings,
    Method,
    Volume,
    Size,
    Target,
    Reach,
    ExportBetween,
    Window
};

void setWindow(SettingsSet& s, float low, float high)
{
    s.window2DLow = low;
    s.window2DHigh = high;
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestRecolour : public StrictGlTest {
    Q_OBJECT

private Q_SLOTS:
    void aTableEditIsTheFrameDrawnAfresh_data();
    void aTableEditIsTheFrameDrawnAfresh();
    void anyOtherChangeMarchesAgain_data();
    void anyOtherChangeMarchesAgain();
    void aWindowDragRecolours_data();
    void aWindowDragRecolours();
};

void TestRecolour::aTableEditIsTheFrameDrawnAfresh_data()
{
    QTest::addColumn<int>("modus");
    QTest::addColumn<int>("method");
    QTest::newRow("3D maximum") << int(RenderMethods::Mode3D)
                                << int(RenderMethods::MaximumIntensity3D);
    QTest::newRow("3D average") << int(RenderMethods::Mode3D)
                                << int(RenderMethods::AverageIntensity3D);
    QTest::newRow("2D maximum") << int(RenderMethods::Mode2D)
                                << int(RenderMethods::MaximumIntensity2D);
    QTest::newRow("2D average") << int(RenderMethods::Mode2D)
                                << int(RenderMethods::AverageIntensity2D);
}

void TestRecolour::aTableEditIsTheFrameDrawnAfresh()
{
    QFETCH(int, modus);
    QFETCH(int, method);
    const OffscreenGlContext context;
    if (!context.isCurrent())
        QSKIP("no OpenGL 2.0 context");
    QOpenGLFramebufferObject target(kSize);
    const Volume volume = patternVolume();
    const SettingsSet settings = settingsFor(modus, method);
    const ColourTable::Bytes before = table(0, 0);
    const ColourTable::Bytes after = table(1, 0);

    VolumeRenderer renderer;
    QCOMPARE(renderer.upload(volume), QString());
    renderer.upload(before);
    frame(renderer, settings, target);
    QVERIFY(!renderer.lastFrameRecoloured());
    // The first edit marches and keeps its values; the next recolours them.
    renderer.upload(table(2, 0));
    const QImage old = frame(renderer, settings, target);
    QVERIFY(!renderer.lastFrameRecoloured());
    renderer.upload(after);
    const QImage recoloured = frame(renderer, settings, target);
    QVERIFY(renderer.lastFrameRecoloured());

    // The export marches straight to colours, as every frame did before
    // values were kept: the same bytes, made opaque as the export does.
    QImage shown = recoloured.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < shown.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            line[x] |= 0xff000000u;
    }
    shown.reinterpretAsFormat(QImage::Format_RGB32);
    const QImage exported = renderer.drawImage(settings, kSize);
    QCOMPARE(exported.format(), QImage::Format_RGB32);
    QVERIFY2(shown == exported, qPrintable(firstDifference(shown, exported)));

    // Another renderer binds its own textures to the units: this one draws
    // no more.
    const QImage fresh = freshFrame(volume, after, settings, target);
    QVERIFY(!fresh.isNull());

    QVERIFY2(recoloured != old, "the edit changes nothing: the test shows nothing");
    QVERIFY2(recoloured == fresh, qPrintable(firstDifference(recoloured, fresh)));
}

void TestRecolour::anyOtherChangeMarchesAgain_data()
{
    QTest::addColumn<int>("modus");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("recolours");
    const int m3 = RenderMethods::Mode3D;
    const int m2 = RenderMethods::Mode2D;
    QTest::newRow("3D nothing else") << m3 << Change::None << true;
    // Asked again with nothing changed (a frame to time): marched.
    QTest::newRow("3D no edit") << m3 << Change::NoEdit << false;
    QTest::newRow("3D view turned") << m3 << Change::Settings << false;
    QTest::newRow("3D other projection") << m3 << Change::Method << false;
    QTest::newRow("3D other volume") << m3 << Change::Volume << false;
    QTest::newRow("3D other size") << m3 << Change::Size << false;
    QTest::newRow("3D other target") << m3 << Change::Target << false;
    // Entry 0 turns opaque: the empty bricks no longer form cubes to jump.
    QTest::newRow("3D other reach") << m3 << Change::Reach << false;
    QTest::newRow("3D export between") << m3 << Change::ExportBetween << true;
    QTest::newRow("2D view moved") << m2 << Change::Settings << false;
    QTest::newRow("2D other volume") << m2 << Change::Volume << false;
    // The 2D projections do not read the reach.
    QTest::newRow("2D other reach") << m2 << Change::Reach << true;
    QTest::newRow("2D export between") << m2 << Change::ExportBetween << true;
    // The window with the table: both are recoloured in 2D; 3D has no window.
    QTest::newRow("2D window too") << m2 << Change::Window << true;
    QTest::newRow("3D window too") << m3 << Change::Window << true;
}

void TestRecolour::anyOtherChangeMarchesAgain()
{
    QFETCH(int, modus);
    QFETCH(Change, change);
    QFETCH(bool, recolours);
    const OffscreenGlContext context;
    if (!context.isCurrent())
        QSKIP("no OpenGL 2.0 context");
    const bool threeD = modus == RenderMethods::Mode3D;
    SettingsSet settings = settingsFor(modus, threeD ? int(RenderMethods::MaximumIntensity3D)
                                                     : int(RenderMethods::MaximumIntensity2D));
    QOpenGLFramebufferObject first(kSize);
    QOpenGLFramebufferObject other(kSize);
    QOpenGLFramebufferObject larger(kSize + QSize(6, 4));
    QOpenGLFramebufferObject* target = &first;
    Volume volume = patternVolume();

    VolumeRenderer renderer;
    QCOMPARE(renderer.upload(volume), QString());
    renderer.upload(table(0, 0));
    frame(renderer, settings, first);
    // An edit: its values are kept for the next one.
    renderer.upload(table(2, 0));
    frame(renderer, settings, first);
    ColourTable::Bytes next = table(1, change == Change::Reach ? 255 : 0);
    switch (change) {
    case Change::None:
    case Change::Reach:
        break;
    case Change::NoEdit:
        next = table(2, 0);
        break;
    case Change::Settings:
        if (threeD)
            settings.longitudeSlider += 10;
        else
            settings.offsetX2DSlider += 0.1f;
        break;
    case Change::Method:
        settings.method3DPopUp = RenderMethods::AverageIntensity3D;
        break;
    case Change::Volume:
        volume = patternVolume(700);
        QCOMPARE(renderer.upload(volume), QString());
        break;
    case Change::Size:
        target = &larger;
        break;
    case Change::Target:
        target = &other;
        break;
    case Change::ExportBetween:
        QVERIFY(!renderer.drawImage(settings, QSize(40, 30)).isNull());
        break;
    case Change::Window:
        setWindow(settings, 900, 2300);
        break;
    }
    if (change != Change::NoEdit)
        renderer.upload(next);
    const QImage drawn = frame(renderer, settings, *target);
    QCOMPARE(renderer.lastFrameRecoloured(), recolours);
    const QImage fresh = freshFrame(volume, next, settings, *target);
    QVERIFY2(drawn == fresh, qPrintable(firstDifference(drawn, fresh)));
}

void TestRecolour::aWindowDragRecolours_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("2D maximum") << int(RenderMethods::MaximumIntensity2D);
    QTest::newRow("2D average") << int(RenderMethods::AverageIntensity2D);
}

void TestRecolour::aWindowDragRecolours()
{
    // A drag of the window in a 2D projection changes the window frame after
    // frame and nothing else: the first change marches and keeps its
    // values, the rest recolour them, each the frame a fresh renderer draws.
    QFETCH(int, method);
    const OffscreenGlContext context;
    if (!context.isCurrent())
        QSKIP("no OpenGL 2.0 context");
    QOpenGLFramebufferObject target(kSize);
    const Volume volume = patternVolume();
    const ColourTable::Bytes t = table(0, 0);
    SettingsSet settings = settingsFor(RenderMethods::Mode2D, method);

    VolumeRenderer renderer;
    QCOMPARE(renderer.upload(volume), QString());
    renderer.upload(t);
    const QImage full = frame(renderer, settings, target);
    struct Step {
        float low;
        float high;
        bool recoloured;
    };
    const std::vector<Step> steps = {
        {1000, 3000, false}, {1200, 2600, true}, {0, 4095, true}, {2000, 2001, true}};
    std::vector<QImage> drawn;
    for (const Step& step : steps) {
        setWindow(settings, step.low, step.high);
        drawn.push_back(frame(renderer, settings, target));
        QCOMPARE(renderer.lastFrameRecoloured(), step.recoloured);
    }
    // Another renderer binds its own textures to the units: only after the
    // drag.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        setWindow(settings, steps[i].low, steps[i].high);
        const QImage fresh = freshFrame(volume, t, settings, target);
        QVERIFY2(
            drawn[i] == fresh,
            qPrintable(QStringLiteral("window %1 to %2: ").arg(steps[i].low).arg(steps[i].high) +
                       firstDifference(drawn[i], fresh)));
        // The full window again is the first frame, to the bit.
        QCOMPARE(drawn[i] == full, steps[i].low == 0 && steps[i].high == 4095);
    }
}

QUENFAR_GL_TEST_MAIN(TestRecolour)
#include "tst_recolour.moc"
