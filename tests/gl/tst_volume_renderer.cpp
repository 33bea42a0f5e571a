// The renderer without a widget: in an off-screen context it draws, and its
// names go with it; a frame builds only the programs it draws with, and
// those built later draw the same pixels.

#include "GlTestSupport.h"
#include "OffscreenGlContext.h"
#include "RenderMethods.h"
#include "SettingsSet.h"
#include "StrictGlTest.h"
#include "Volume.h"
#include "VolumeRenderer.h"

#include <algorithm>
#include <set>

using namespace gltest;

namespace {

// The programs a renderer's state names, built or not (0).
std::vector<GLuint> namedPrograms(const ViewState& s)
{
    std::vector<GLuint> names(s.shader_2d.begin(), s.shader_2d.end());
    names.insert(names.end(), s.shader_3d.begin(), s.shader_3d.end());
    names.push_back(s.shader_raypos);
    names.push_back(s.shader_recolour);
    return names;
}

std::size_t builtCount(const ViewState& s)
{
    const std::vector<GLuint> names = namedPrograms(s);
    return std::size_t(std::count_if(names.begin(), names.end(), [](GLuint p) { return p != 0; }));
}

// Values rising along x, so that every method (the lit ones too) draws
// something of its own.
Volume rampVolume()
{
    std::vector<std::uint16_t> v(16 * 8 * 8);
    for (std::size_t n = 0; n < v.size(); ++n)
        v[n] = std::uint16_t(250 * (n % 16) + 100);
    return Volume::fromBlock(volumeBlock(16, 8, 8, v));
}

// Grey rising with the value, half opaque: slices, projections and
// compositing all come out different.
ColourTable::Bytes rampTable()
{
    ColourTable::Bytes table{};
    for (std::size_t i = 0; i < std::size_t(ColourTable::kEntries); ++i) {
        table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = std::uint8_t(i);
        table[4 * i + 3] = 128;
    }
    return table;
}

SettingsSet settingsFor(int modus, int method)
{
    SettingsSet settings = DocumentModel().settings();
    settings.modusPopUp = modus;
    (modus == 0 ? settings.method2DPopUp : settings.method3DPopUp) = method;
    return settings;
}

} // namespace

class TestVolumeRenderer : public StrictGlTest {
    Q_OBJECT

private Q_SLOTS:
    void namesAreDeletedWithTheRenderer();
    void aFrameBuildsOnlyItsOwnPrograms_data();
    void aFrameBuildsOnlyItsOwnPrograms();
    void theRemainingProgramsAreBuiltOnce();
};

void TestVolumeRenderer::namesAreDeletedWithTheRenderer()
{
    const OffscreenGlContext context;
    if (!context.isCurrent())
        QSKIP("no OpenGL 2.0 context");
    QOpenGLFunctions_2_0& gl = *currentGL20();
    QOpenGLFunctions& f = *QOpenGLContext::currentContext()->functions();
    std::vector<GLuint> textures;
    std::vector<GLuint> framebuffers;
    std::vector<GLuint> programs;
    {
        VolumeRenderer renderer;
        QCOMPARE(renderer.upload(Volume::fromBlock(uniformVolume(4, 4, 4, 3000))), QString());
        ColourTable::Bytes table{};
        table.fill(255);
        renderer.upload(table);
        SettingsSet settings = DocumentModel().settings();
        settings.modusPopUp = 1;
        const QImage image = renderer.drawImage(settings, QSize(8, 8));
        QVERIFY(qGray(image.pixel(4, 4)) > 0);
        const ViewState& s = renderer.state();
        textures = {s.voxel_texture, s.transfer_function_texture,
                    s.brick_texture, s.gradient_texture,
                    s.frontTexture,  s.backTexture};
        framebuffers = {s.fboFront, s.fboBack};
        programs = renderer.programs();
        for (GLuint t : textures)
            QVERIFY(gl.glIsTexture(t));
        for (GLuint b : framebuffers)
            QVERIFY(f.glIsFramebuffer(b));
        for (GLuint p : programs)
            QVERIFY(gl.glIsProgram(p));
    }
    for (GLuint t : textures)
        QVERIFY2(!gl.glIsTexture(t), qPrintable(QStringLiteral("texture %1").arg(t)));
    for (GLuint b : framebuffers)
        QVERIFY2(!f.glIsFramebuffer(b), qPrintable(QStringLiteral("framebuffer %1").arg(b)));
    for (GLuint p : programs)
        QVERIFY2(!gl.glIsProgram(p), qPrintable(QStringLiteral("program %1").arg(p)));
}

void TestVolumeRenderer::aFrameBuildsOnlyItsOwnPrograms_data()
{
    QTest::addColumn<int>("modus");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("variant"); // the variant the method draws with
    QTest::addColumn<int>("next");    // a method drawn next, its variant not yet built
    QTest::newRow("2D slice") << 0 << int(RenderMethods::Slice2D) << 0
                              << int(RenderMethods::Compositing2D);
    QTest::newRow("2D compositing")
        << 0 << int(RenderMethods::Compositing2D) << 3 << int(RenderMethods::Slice2D);
    QTest::newRow("2D below the methods") << 0 << -1 << 0 << int(RenderMethods::Compositing2D);
    QTest::newRow("3D shaded") << 1 << int(RenderMethods::ShadedCompositing3D) << 1
                               << int(RenderMethods::Isosurface3D);
    QTest::newRow("3D beyond the methods")
        << 1 << 99 << 0 << int(RenderMethods::MaximumIntensity3D);
}

void TestVolumeRenderer::aFrameBuildsOnlyItsOwnPrograms()
{
    // A renderer that builds each program when a frame first needs it
    // draws what one that built every program before its first frame draws,
    // for the first method and for a method changed to afterwards.
    QFETCH(int, modus);
    QFETCH(int, method);
    QFETCH(int, variant);
    QFETCH(int, next);
    const OffscreenGlContext context;
    if (!context.isCurrent())
        QSKIP("no OpenGL 2.0 context");
    const QSize size(24, 16);
    VolumeRenderer eager;
    eager.buildRemainingPrograms();
    VolumeRenderer lazy;
    for (VolumeRenderer* r : {&eager, &lazy}) {
        QCOMPARE(r->upload(rampVolume()), QString());
        r->upload(rampTable());
    }
    const QImage first = lazy.drawImage(settingsFor(modus, method), size);
    const ViewState& s = lazy.state();
    QCOMPARE(builtCount(s), modus == 0 ? 1u : 2u);
    QCOMPARE(lazy.programs().size(), builtCount(s));
    QVERIFY(modus == 0 ? s.program2D(variant) != 0
                       : s.program3D(variant) != 0 && s.shader_raypos != 0);
    QVERIFY(!lazy.hasAllPrograms());
    QCOMPARE(first, eager.drawImage(settingsFor(modus, method), size));
    QVERIFY(qGray(first.pixel(size.width() / 2, size.height() / 2)) > 0);

    const QImage changed = lazy.drawImage(settingsFor(modus, next), size);
    QCOMPARE(builtCount(s), modus == 0 ? 2u : 3u);
    QCOMPARE(changed, eager.drawImage(settingsFor(modus, next), size));
    QVERIFY(changed != first);
}

void TestVolumeRenderer::theRemainingProgramsAreBuiltOnce()
{
    const OffscreenGlContext context;
    if (!context.isCurrent())
        QSKIP("no OpenGL 2.0 context");
    QOpenGLFunctions_2_0& gl = *currentGL20();
    VolumeRenderer renderer;
    QCOMPARE(builtCount(renderer.state()), 0u);
    renderer.buildProgramsFor(settingsFor(1, RenderMethods::Isosurface3D));
    const std::vector<GLuint> first = renderer.programs();
    QCOMPARE(first.size(), 2u);
    // Whatever program is current stays so: a frame may be half set up.
    gl.glUseProgram(first.back());
    QVERIFY(renderer.buildRemainingPrograms());
    GLint current = 0;
    gl.glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    QCOMPARE(GLuint(current), first.back());
    QVERIFY(renderer.hasAllPrograms());
    const std::vector<GLuint> all = renderer.programs();
    QCOMPARE(all.size(), RenderMethods::kTitles2D.size() + RenderMethods::kTitles3D.size() + 2);
    QVERIFY(std::equal(first.begin(), first.end(), all.begin()));
    const std::vector<GLuint> named = namedPrograms(renderer.state());
    QCOMPARE(std::set<GLuint>(named.begin(), named.end()),
             std::set<GLuint>(all.begin(), all.end()));
    for (GLuint p : all)
        QVERIFY(gl.glIsProgram(p));
    // Nothing is built twice.
    QVERIFY(!renderer.buildRemainingPrograms());
    renderer.buildProgramsFor(settingsFor(0, RenderMethods::Slice2D));
    QCOMPARE(renderer.programs(), all);
}

QUENFAR_GL_TEST_MAIN(TestVolumeRenderer)
#include "tst_volume_renderer.moc"
