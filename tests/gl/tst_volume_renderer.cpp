// The renderer without a widget: in an off-screen context it draws, and its
// names go with it.

#include "GlTestSupport.h"
#include "OffscreenGlContext.h"
#include "SettingsSet.h"
#include "StrictGlTest.h"
#include "Volume.h"
#include "VolumeRenderer.h"

using namespace gltest;

class TestVolumeRenderer : public StrictGlTest {
    Q_OBJECT

private Q_SLOTS:
    void namesAreDeletedWithTheRenderer();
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

QUENFAR_GL_TEST_MAIN(TestVolumeRenderer)
#include "tst_volume_renderer.moc"
