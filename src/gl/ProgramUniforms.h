#pragma once

#include <functional>
#include <qopengl.h>

class QOpenGLFunctions_2_0;

// Sets uniforms of one program by name: the one way the passes and the
// program set-up set them. A name the program does not have is silently
// ignored by the GL, so every name set is also told to the recorder when
// one is installed: the uniform check of the tests draws every method with
// one and asks the programs for what it heard.
class ProgramUniforms {
public:
    // `program` is made current by the caller (glUseProgram) before a set.
    ProgramUniforms(QOpenGLFunctions_2_0& gl, GLuint program) : gl_(gl), program_(program) {}

    void set(const char* name, GLint value) const;
    void set(const char* name, GLfloat value) const;
    void setVec3(const char* name, const GLfloat* xyz) const;

    // Hears each (program, name) as it is set, on the thread that draws.
    using Recorder = std::function<void(GLuint program, const char* name)>;
    // Installs `recorder` (an empty one records nothing) and returns the
    // one it replaces.
    static Recorder setRecorder(Recorder recorder);

private:
    GLint location(const char* name) const;

    QOpenGLFunctions_2_0& gl_;
    GLuint program_;
};
