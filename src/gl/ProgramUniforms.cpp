/*
 * Looks up a uniform's location by name on every set, telling the recorder first, then passes the
 * value to the GL.
 */
#include "ProgramUniforms.h"

#include <QOpenGLFunctions_2_0>
#include <utility>

namespace {

ProgramUniforms::Recorder& recorder()
{
    static ProgramUniforms::Recorder r;
    return r;
}

} // namespace

ProgramUniforms::Recorder ProgramUniforms::setRecorder(Recorder r)
{
    return std::exchange(recorder(), std::move(r));
}

GLint ProgramUniforms::location(const char* name) const
{
    // An empty std::function tests false, and calling it would throw, so the test must stay in
    // front of the call.
    if (recorder())
        recorder()(program_, name);
    return gl_.glGetUniformLocation(program_, name);
}

void ProgramUniforms::set(const char* name, GLint value) const
{
    gl_.glUniform1i(location(name), value);
}

void ProgramUniforms::set(const char* name, GLfloat value) const
{
    gl_.glUniform1f(location(name), value);
}

void ProgramUniforms::setVec3(const char* name, const GLfloat* xyz) const
{
    gl_.glUniform3fv(location(name), 1, xyz);
}
