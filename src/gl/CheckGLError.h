#pragma once

#include <functional>

// Reports every pending GL error of the current context on standard error as
// "glError: %s caught at %s:%u\n" (GLU's description, the render view's
// source name "Classes/CocoaOpenGLView", `line`), one line per error, and
// returns once the context reports none. Never stops drawing. Without a
// current context it does nothing.
void CheckGLError(unsigned line);

// The places that check, as the reports name them. The numbers are the
// reports' own (a user's or a test's grep finds "CocoaOpenGLView:409"), not
// lines of any file of ours.
namespace GLCheckPlace {
// A 3D frame, once its projection is set: also drains what was pending
// since the frame before (a rejected upload, say).
inline constexpr unsigned kAfterProjection = 325;
// The end of every frame, drawn or shown again.
inline constexpr unsigned kFrameEnd = 409;
} // namespace GLCheckPlace

// The loop of CheckGLError over any source of error codes (glGetError for
// the real check): reads codes until one is 0, one line per code. A source
// that never runs dry (a lost context can report at every call) is drained
// at most 1024 times, so that the check cannot hang a frame.
void ReportGLErrors(unsigned line, const std::function<unsigned()>& nextError);

// How many lines have been written in this process; tests assert it stays
// put across their frames.
unsigned long CheckGLErrorLinesWritten();
