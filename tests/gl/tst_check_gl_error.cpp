// The GL error check: its exact line format, one line per pending error,
// and where a frame reports an error left pending before it.

#include "GlTestSupport.h"

#include <QOffscreenSurface>

using namespace gltest;

class TestCheckGLError : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void severalPendingErrorsGiveOneLineEach();
    void aRealErrorIsReportedOnceAndDrained();
    void nothingPendingWritesNothing();
    void aSourceThatNeverRunsDryStillReturns();
    void aFrameReportsEarlierErrors_data();
    void aFrameReportsEarlierErrors();
};

void TestCheckGLError::severalPendingErrorsGiveOneLineEach()
{
    const std::vector<unsigned> pending = {GL_INVALID_ENUM, GL_INVALID_VALUE, GL_OUT_OF_MEMORY,
                                           GL_NO_ERROR};
    std::size_t next = 0;
    StderrCapture capture;
    ReportGLErrors(325, [&] { return pending[next++]; });
    QCOMPARE(next, pending.size());
    QCOMPARE(capture.text(),
             QByteArray("glError: invalid enumerant caught at Classes/CocoaOpenGLView:325\n"
                        "glError: invalid value caught at Classes/CocoaOpenGLView:325\n"
                        "glError: out of memory caught at Classes/CocoaOpenGLView:325\n"));
}

void TestCheckGLError::aRealErrorIsReportedOnceAndDrained()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    QVERIFY(context.create());
    QVERIFY(context.makeCurrent(&surface));
    context.functions()->glEnable(0xBEEF); // not a capability
    StderrCapture capture;
    CheckGLError(409);
    CheckGLError(409);
    QCOMPARE(capture.text(),
             QByteArray("glError: invalid enumerant caught at Classes/CocoaOpenGLView:409\n"));
    context.doneCurrent();
}

void TestCheckGLError::nothingPendingWritesNothing()
{
    StderrCapture capture;
    ReportGLErrors(1, [] { return unsigned(GL_NO_ERROR); });
    // Without a current context there is nothing to ask.
    QVERIFY(!QOpenGLContext::currentContext());
    CheckGLError(2);
    QCOMPARE(capture.text(), QByteArray());
}

void TestCheckGLError::aSourceThatNeverRunsDryStillReturns()
{
    StderrCapture capture;
    int calls = 0;
    ReportGLErrors(7, [&] {
        ++calls;
        return unsigned(GL_INVALID_OPERATION);
    });
    QCOMPARE(calls, 1025);
    QCOMPARE(capture.text().count('\n'), 1024);
}

void TestCheckGLError::aFrameReportsEarlierErrors_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("sameInputs");
    QTest::addColumn<QByteArray>("expected");
    // The 3D frame checks right after setting its projection, which also
    // drains what was pending before it; the 2D frame only at its end; a
    // frame shown again because nothing changed checks as the frame ends.
    QTest::newRow("3D")
        << 1 << false
        << QByteArray("glError: invalid enumerant caught at Classes/CocoaOpenGLView:325\n");
    QTest::newRow("2D")
        << 0 << false
        << QByteArray("glError: invalid enumerant caught at Classes/CocoaOpenGLView:409\n");
    QTest::newRow("3D, shown again")
        << 1 << true
        << QByteArray("glError: invalid enumerant caught at Classes/CocoaOpenGLView:409\n");
}

void TestCheckGLError::aFrameReportsEarlierErrors()
{
    QFETCH(int, mode);
    QFETCH(bool, sameInputs);
    QFETCH(QByteArray, expected);
    Harness h(64, 48);
    h.useVolume(uniformVolume(8, 8, 8, 1000));
    h.doc.settings().modusPopUp = mode;
    h.grab();
    h.inContext([](QOpenGLFunctions_2_0& gl, QOpenGLFunctions&) { gl.glEnable(0xBEEF); });
    if (!sameInputs)
        h.doc.settings().latitudeSlider = 10;
    StderrCapture capture;
    h.grab();
    h.grab();
    QCOMPARE(capture.text(), expected);
}

QUENFAR_GL_TEST_MAIN(TestCheckGLError)
#include "tst_check_gl_error.moc"
