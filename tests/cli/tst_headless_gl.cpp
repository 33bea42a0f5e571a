// The OpenGL quenfar-cli renders with when there is no display, as Qt code
// uses it: the choice of platform, and contexts on Mesa's surfaceless EGL
// that draw into framebuffer objects, share, and leave the current context
// alone when another one is made or probed.

#include "CocoaOpenGLView.h"
#include "HeadlessGl.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_2_0>
#include <QRegularExpression>
#include <QTest>
#include <memory>
#include <vector>

namespace {

// The arguments HeadlessGl hands on to the application.
QStringList argumentsOf(HeadlessGl& gl)
{
    QStringList out;
    for (int i = 0; i < gl.argc(); ++i)
        out << QString::fromLocal8Bit(gl.argv()[i]);
    return out;
}

// An argv of `list`, for as long as this lives.
struct Arguments {
    explicit Arguments(const QStringList& list)
    {
        for (const QString& a : list)
            bytes.push_back(a.toLocal8Bit());
        for (QByteArray& b : bytes)
            pointers.push_back(b.data());
    }
    std::vector<QByteArray> bytes;
    std::vector<char*> pointers;
};

} // namespace

class TestHeadlessGl : public QObject {
    Q_OBJECT

public:
    TestHeadlessGl(bool surfaceless, QString whyNot)
        : surfaceless_(surfaceless), whyNot_(std::move(whyNot))
    {
    }

private Q_SLOTS:
    void init();
    void thePlatformIsChosenFromTheArguments_data();
    void thePlatformIsChosenFromTheArguments();
    void anOffscreenContextDrawsIntoAFramebuffer();
    void sharedContextsSeeEachOthersTextures();
    void makingOrProbingAContextKeepsTheCurrentOne();

private:
    bool surfaceless_;
    QString whyNot_;
};

void TestHeadlessGl::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // This process was started as quenfar-cli render is, so it runs on the
    // platform HeadlessGl chose for it.
    if (!surfaceless_)
        QSKIP(qPrintable(QStringLiteral("no surfaceless EGL here: ") + whyNot_));
    QCOMPARE(QGuiApplication::platformName(), QString::fromLatin1(HeadlessGl::kPlatformName));
}

void TestHeadlessGl::thePlatformIsChosenFromTheArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment"); // QT_QPA_PLATFORM; empty: unset
    QTest::addColumn<bool>("surfaceless");
    QTest::addColumn<QStringList>("expected");
    const QStringList plain = {QStringLiteral("quenfar-cli"), QStringLiteral("render"),
                               QStringLiteral("-x")};
    QTest::newRow("nothing named: EGL, right after the program")
        << plain << QString() << true
        << QStringList{QStringLiteral("quenfar-cli"), QStringLiteral("-platform"),
                       QString::fromLatin1(HeadlessGl::kPlatformName), QStringLiteral("render"),
                       QStringLiteral("-x")};
    for (const char* option : {"-platform", "--platform"}) {
        const QStringList named = {QStringLiteral("quenfar-cli"), QString::fromLatin1(option),
                                   QStringLiteral("xcb"), QStringLiteral("render")};
        QTest::newRow(option) << named << QString() << false << named;
    }
    QTest::newRow("QT_QPA_PLATFORM") << plain << QStringLiteral("xcb") << false << plain;
}

void TestHeadlessGl::thePlatformIsChosenFromTheArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(bool, surfaceless);
    QFETCH(QStringList, expected);
    const QByteArray before = qgetenv("QT_QPA_PLATFORM");
    const auto setPlatform = [](const QByteArray& value) {
        if (value.isEmpty())
            qunsetenv("QT_QPA_PLATFORM");
        else
            qputenv("QT_QPA_PLATFORM", value);
    };
    setPlatform(environment.toLocal8Bit());
    Arguments args(arguments);
    HeadlessGl gl(int(args.pointers.size()), args.pointers.data(), CocoaOpenGLView::pixelFormat());
    setPlatform(before);
    QCOMPARE(argumentsOf(gl), expected);
    QCOMPARE(gl.usesSurfaceless(), surfaceless);
    QVERIFY(gl.hasPlatform());
    // Qt, like main's argv, expects the array to end with a null pointer.
    QCOMPARE(gl.argv()[gl.argc()], nullptr);
}

void TestHeadlessGl::anOffscreenContextDrawsIntoAFramebuffer()
{
    // The way the renderer draws off screen: a context and an off-screen
    // surface of the default format, the 2.0 functions, an FBO read back.
    QOffscreenSurface surface;
    surface.create();
    QVERIFY(surface.isValid());
    QOpenGLContext context;
    QVERIFY(context.create());
    QVERIFY(context.makeCurrent(&surface));
    QCOMPARE(context.format().profile(), QSurfaceFormat::CompatibilityProfile);
    QVERIFY(context.format().version() >= qMakePair(2, 1));
    QVERIFY(!context.isOpenGLES());
    QOpenGLFunctions_2_0 gl;
    QVERIFY(gl.initializeOpenGLFunctions());
    {
        QOpenGLFramebufferObject fbo(7, 5);
        QVERIFY(fbo.isValid() && fbo.bind());
        gl.glViewport(0, 0, 7, 5);
        gl.glClearColor(1, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glEnable(GL_SCISSOR_TEST);
        gl.glScissor(0, 0, 3, 2); // the bottom left, rows 3 and 4 of the image
        gl.glClearColor(0, 0, 1, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glDisable(GL_SCISSOR_TEST);
        const QImage image = fbo.toImage();
        QCOMPARE(image.size(), QSize(7, 5));
        QCOMPARE(image.pixel(6, 0), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(3, 4), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(2, 3), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(0, 4), qRgb(0, 0, 255));
        QCOMPARE(gl.glGetError(), GLenum(GL_NO_ERROR));
    }
    context.doneCurrent();
    QCOMPARE(QOpenGLContext::currentContext(), nullptr);
}

void TestHeadlessGl::sharedContextsSeeEachOthersTextures()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext first;
    QVERIFY(first.create());
    QOpenGLContext second;
    second.setShareContext(&first);
    QVERIFY(second.create());
    QVERIFY(QOpenGLContext::areSharing(&first, &second));
    QOpenGLContext alone;
    QVERIFY(alone.create());

    QVERIFY(first.makeCurrent(&surface));
    GLuint texture = 0;
    first.functions()->glGenTextures(1, &texture);
    first.functions()->glBindTexture(GL_TEXTURE_2D, texture);
    QVERIFY(second.makeCurrent(&surface));
    QVERIFY(second.functions()->glIsTexture(texture));
    QVERIFY(alone.makeCurrent(&surface));
    QVERIFY(!alone.functions()->glIsTexture(texture));
    alone.doneCurrent();
}

void TestHeadlessGl::makingOrProbingAContextKeepsTheCurrentOne()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    QVERIFY(context.create());
    QVERIFY(context.makeCurrent(&surface));
    QOpenGLFramebufferObject fbo(4, 4);
    QVERIFY(fbo.bind());
    const auto binding = [&context] {
        GLint name = 0;
        context.functions()->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
        return GLuint(name);
    };
    QCOMPARE(binding(), fbo.handle());
    // A new context reads its version, and the choice probes a context of
    // its own: each with the EGL context made current for a moment.
    QOpenGLContext other;
    QVERIFY(other.create());
    QCOMPARE(binding(), fbo.handle());
    Arguments args({QStringLiteral("quenfar-cli")});
    const HeadlessGl probe(int(args.pointers.size()), args.pointers.data(),
                           CocoaOpenGLView::pixelFormat());
    QVERIFY(probe.usesSurfaceless());
    QCOMPARE(binding(), fbo.handle());
    QCOMPARE(QOpenGLContext::currentContext(), &context);
    fbo.release();
    context.doneCurrent();
}

int main(int argc, char** argv)
{
    // As quenfar-cli render starts: the platform chosen before the
    // application exists.
    HeadlessGl gl(argc, argv, CocoaOpenGLView::pixelFormat());
    QSurfaceFormat::setDefaultFormat(CocoaOpenGLView::pixelFormat());
    QGuiApplication app(gl.argc(), gl.argv());
    TestHeadlessGl test(gl.usesSurfaceless(), gl.whyNot());
    return QTest::qExec(&test, gl.argc(), gl.argv());
}

#include "tst_headless_gl.moc"
