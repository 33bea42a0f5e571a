#pragma once

// Fixtures of the GL tests: synthetic volumes in temporary files, a render
// view on a plain document, read-back of the window and the two ray targets,
// interception of the fatal reporter, and a watch on standard error for GL
// error lines.

#include "Bzip2.h"
#include "CheckGLError.h"
#include "CocoaOpenGLView.h"
#include "ColourTable.h"
#include "DocumentModel.h"
#include "FatalError.h"
#include "GLDriverResidency.h"
#include "GlFunctions.h"
#include "TransferFunction.h"
#include "VolumeFixtures.h"
#include "VolumeSource.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QRegularExpression>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace gltest {

// What a fatal report throws in tests: not a std::exception, so that no
// catch of ours swallows it.
struct FatalRaised {
    QString message;
};

// Replaces the fatal reporter for its lifetime: the message is thrown as
// FatalRaised instead of ending the process.
class FatalTrap {
public:
    FatalTrap() : previous_(FatalError::setHandler([](const QString& m) { throw FatalRaised{m}; }))
    {
    }
    ~FatalTrap() { FatalError::setHandler(previous_); }

private:
    FatalError::Handler previous_;
};

// Everything written to standard error (file descriptor 2) while alive.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = ::dup(2);
        ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture() { restore(); }

    QByteArray text()
    {
        restore();
        std::fseek(file_, 0, SEEK_SET);
        QByteArray bytes;
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
            bytes.append(buffer, qsizetype(n));
        return bytes;
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }

    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

using fixtures::writeFile;

// A function of constant colour and opacity over the whole range.
inline void setConstant(TransferFunction& tf, Rgba colour, int heightPixels)
{
    const std::int32_t right = std::int32_t(tf.size().width());
    auto points = std::make_shared<TransferFunction::PointList>();
    points->push_back({0, heightPixels, colour});
    points->push_back({right, heightPixels, colour});
    tf.setPoints(points);
}

// Black and transparent at 0, white and opaque at 1: colour and opacity
// equal the position t.
inline void setRamp(TransferFunction& tf)
{
    const std::int32_t right = std::int32_t(tf.size().width());
    const std::int32_t top = std::int32_t(tf.size().height());
    auto points = std::make_shared<TransferFunction::PointList>();
    points->push_back({0, 0, {0, 0, 0, 1}});
    points->push_back({right, top, {1, 1, 1, 1}});
    tf.setPoints(points);
}

// The colour table's value at unit-scale position `t`, as the shaders'
// linear filtering between entries gives it (per channel, 0 to 255).
inline std::array<double, 4> tableAt(const ColourTable::Bytes& table, double t)
{
    const double position = std::clamp(t, 0.0, 1.0) * 255.0;
    const int lower = std::min(int(position), 254);
    const double w = position - lower;
    std::array<double, 4> c{};
    for (int k = 0; k < 4; ++k)
        c[std::size_t(k)] = (1 - w) * table[std::size_t(4 * lower + k)] +
                            w * table[std::size_t(4 * (lower + 1) + k)];
    return c;
}

inline double unitValue(std::uint16_t raw)
{
    return double(raw) * 16.0 / 65535.0;
}

using Rgba8 = std::array<int, 4>;

// A render view on a plain document; the test gives it its volume.
class Harness {
public:
    explicit Harness(int width = 160, int height = 120)
    {
        view.redrawTimer()->stop();
        QObject::connect(&view, &CocoaOpenGLView::volumeRefused,
                         [this](const QString& message) { refusals << message; });
        view.setDoc(&doc);
        view.resize(width, height);
    }

    // Shows `block` (a .dat file's bytes) with `spacing`: at once when the
    // view is set up, else at its set-up.
    void useVolume(const QByteArray& block, const std::array<float, 3>& spacing = {1, 1, 1})
    {
        view.setVolume(VolumeSource::volumeOf(block, spacing));
    }

    // Draws a frame and returns it as Qt composes it (RGB, alpha dropped).
    QImage grab() { return view.grabFramebuffer(); }

    // The window framebuffer's RGBA bytes after drawing a frame, bottom-up
    // rows as the GL has them.
    std::vector<std::uint8_t> readWindow()
    {
        view.grabFramebuffer();
        return read(view.defaultFramebufferObject());
    }
    std::vector<std::uint8_t> readFrontTarget() { return read(view.viewState().fboFront); }
    std::vector<std::uint8_t> readBackTarget() { return read(view.viewState().fboBack); }

    Rgba8 pixel(const std::vector<std::uint8_t>& rgba, int x, int y) const
    {
        const std::size_t at = 4 * (std::size_t(y) * view.viewState().w + std::size_t(x));
        return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
    }

    // Runs `operation` with the view's context current.
    template <typename F> void inContext(F&& operation)
    {
        view.makeCurrent();
        operation(*currentGL20(), *QOpenGLContext::currentContext()->functions());
        view.doneCurrent();
    }

    DocumentModel doc;
    CocoaOpenGLView view;
    QStringList refusals; // what the view could not show, as it said

private:
    std::vector<std::uint8_t> read(GLuint framebuffer)
    {
        const ViewState& s = view.viewState();
        std::vector<std::uint8_t> rgba(4 * std::size_t(s.w) * s.h);
        inContext([&](QOpenGLFunctions_2_0& gl, QOpenGLFunctions& f) {
            f.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
            gl.glReadPixels(0, 0, GLsizei(s.w), GLsizei(s.h), GL_RGBA, GL_UNSIGNED_BYTE,
                            rgba.data());
            f.glBindFramebuffer(GL_FRAMEBUFFER, view.defaultFramebufferObject());
        });
        return rgba;
    }
};

// Decodes a texel of a ray target: the position in [0, 1]³ in steps of
// 1/1023 and the covered bit.
struct RayPosition {
    bool covered;
    int x;
    int y;
    int z;
};

inline RayPosition decode(const Rgba8& c)
{
    return {(c[3] & 1) != 0, c[0] * 4 + c[1] / 64, (c[1] % 64) * 16 + c[2] / 16,
            (c[2] % 16) * 64 + c[3] / 4};
}

// Fails the current test when a GL error line has been written since it was
// made.
class GlErrorWatch {
public:
    GlErrorWatch() : before_(CheckGLErrorLinesWritten()) {}
    bool silent() const { return CheckGLErrorLinesWritten() == before_; }

private:
    unsigned long before_;
};

} // namespace gltest

// The main of a GL test: the view's surface format as the default (as the
// application sets it), a QApplication for the widget.
#define QUENFAR_GL_TEST_MAIN(TestClass)                                                            \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        QSurfaceFormat::setDefaultFormat(CocoaOpenGLView::pixelFormat());                          \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        const int status = QTest::qExec(&test, argc, argv);                                        \
        GLDriverResidency::keepLoaded();                                                           \
        return status;                                                                             \
    }
