// The start-up check: it passes on this machine's OpenGL and leaves the
// thread's current context as it found it.

#include "GlTestSupport.h"
#include "PreCheckOpenGL.h"

#include <QOffscreenSurface>

using namespace gltest;

class TestPreCheckOpenGL : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void passesAndLeavesNoContextCurrent();
    void restoresTheContextThatWasCurrent();
};

void TestPreCheckOpenGL::passesAndLeavesNoContextCurrent()
{
    QVERIFY(!QOpenGLContext::currentContext());
    QVERIFY(PreCheckOpenGL());
    QVERIFY(!QOpenGLContext::currentContext());
}

void TestPreCheckOpenGL::restoresTheContextThatWasCurrent()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    QVERIFY(context.create());
    QVERIFY(context.makeCurrent(&surface));
    QVERIFY(PreCheckOpenGL());
    QCOMPARE(QOpenGLContext::currentContext(), &context);
    QCOMPARE(context.surface(), &surface);
    // And it is usable as before.
    QVERIFY(context.functions()->glGetString(GL_VERSION) != nullptr);
    context.doneCurrent();
}

QUENFAR_GL_TEST_MAIN(TestPreCheckOpenGL)
#include "tst_pre_check_opengl.moc"
