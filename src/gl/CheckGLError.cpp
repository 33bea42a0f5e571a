/*
 * Drains pending GL errors through a reader function passed in, so the printing loop itself needs
 * no context, and adds each printed line to one process-wide count.
 */
#include "CheckGLError.h"

#include <GL/glu.h>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <atomic>
#include <cstdio>

namespace {

constexpr const char* kSourceName = "Classes/CocoaOpenGLView";
constexpr int kMaxErrorsPerCheck = 1024;

std::atomic<unsigned long> linesWritten{0};

const char* describe(unsigned error)
{
    // GLU gives null for a code it does not know, and null must not reach the %s.
    const GLubyte* text = gluErrorString(GLenum(error));
    return text ? reinterpret_cast<const char*>(text) : "unknown error";
}

} // namespace

void ReportGLErrors(unsigned line, const std::function<unsigned()>& nextError)
{
    unsigned error = nextError();
    // A source that never returns 0 yields 1024 lines from 1025 reads; the last code read is not
    // printed.
    for (int n = 0; error != GL_NO_ERROR && n < kMaxErrorsPerCheck; ++n) {
        std::fprintf(stderr, "glError: %s caught at %s:%u\n", describe(error), kSourceName, line);
        ++linesWritten;
        error = nextError();
    }
    std::fflush(stderr);
}

void CheckGLError(unsigned line)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return;
    QOpenGLFunctions* gl = context->functions();
    ReportGLErrors(line, [gl] { return unsigned(gl->glGetError()); });
}

unsigned long CheckGLErrorLinesWritten()
{
    // Never reset, so compare readings taken before and after.
    return linesWritten.load();
}
