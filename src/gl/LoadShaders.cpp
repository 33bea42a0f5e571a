/*
 * Turns up to two shader texts into a linked program in the current context. Each text goes
 * through compileStage, which keeps the shader name, the compile status and the exact text
 * together in a Stage; attach then hands the shaders to the program, and the kept texts serve the
 * link error. Failures go to FatalError::report, which does not return, so the code after each
 * check may assume success.
 */
#include "LoadShaders.h"

#include "FatalError.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

struct Stage {
    GLuint shader = 0;
    GLint status = 1; // a stage without text counts as compiled
    QByteArray text;  // as compiled, prefix included
};

QByteArray withPrefix(const QString& source, const std::optional<QString>& prefix)
{
    // GLSL wants #version ahead of other code, so with a prefix that directive has to be in the
    // prefix.
    return (prefix ? *prefix + source : source).toUtf8();
}

void logShader(QOpenGLFunctions& gl, GLuint shader)
{
    GLint length = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The length counts the terminating zero, so 0 means there is no log.
    if (length <= 0)
        return;
    QByteArray log(length, '\0');
    gl.glGetShaderInfoLog(shader, length, nullptr, log.data());
    qWarning("Warning: shader log: %s\n", log.constData());
}

Stage compileStage(QOpenGLFunctions& gl, GLenum type, const std::optional<QString>& source,
                   const std::optional<QString>& prefix)
{
    Stage stage;
    if (!source)
        return stage;
    stage.text = withPrefix(*source, prefix);
    stage.shader = gl.glCreateShader(type);
    const char* text = stage.text.constData(); // zero-terminated by QByteArray
    gl.glShaderSource(stage.shader, 1, &text, nullptr);
    gl.glCompileShader(stage.shader);
    gl.glGetShaderiv(stage.shader, GL_COMPILE_STATUS, &stage.status);
    logShader(gl, stage.shader);
    return stage;
}

void attach(QOpenGLFunctions& gl, GLuint program, GLuint shader)
{
    // Name 0 stands for an absent stage, which compileStage returns without creating a shader.
    if (shader == 0)
        return;
    gl.glAttachShader(program, shader);
    // Only marked: the program keeps it alive.
    gl.glDeleteShader(shader);
}

QByteArray programLog(QOpenGLFunctions& gl, GLuint program)
{
    GLint length = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // At least one byte, so that an empty log still yields a valid string.
    QByteArray log(qMax(length, 1), '\0');
    if (length > 0)
        gl.glGetProgramInfoLog(program, length, nullptr, log.data());
    // Copies up to the first zero, which drops the terminator counted in the length.
    return QByteArray(log.constData());
}

QString shownText(const std::optional<QString>& source, const Stage& stage)
{
    return source ? QString::fromUtf8(stage.text) : QStringLiteral("(none)");
}

} // namespace

GLuint LoadShaders(const std::optional<QString>& vertex, const std::optional<QString>& fragment,
                   const std::optional<QString>& prefix)
{
    if (!vertex && !fragment)
        FatalError::report(QStringLiteral("Error: can't load empty shaders"));

    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        FatalError::report(QStringLiteral("Error: no current OpenGL context for the shaders"));
    QOpenGLFunctions& gl = *context->functions();
    const Stage vertexStage = compileStage(gl, GL_VERTEX_SHADER, vertex, prefix);
    const Stage fragmentStage = compileStage(gl, GL_FRAGMENT_SHADER, fragment, prefix);
    // Tested after both stages have compiled, so that one run logs the errors of both.
    if (vertexStage.status == 0 || fragmentStage.status == 0)
        FatalError::report(QStringLiteral("Error: couldn't compile shaders!\n"));

    const GLuint program = gl.glCreateProgram();
    attach(gl, program, vertexStage.shader);
    attach(gl, program, fragmentStage.shader);
    gl.glLinkProgram(program);

    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != 0)
        return program;
    // One arg call with three strings fills the places in a single pass: shader text such as "i
    // %2" is left as it is, where chained calls would replace it.
    FatalError::report(QStringLiteral("Error: couldn't link shaders:\n%1\n%2\n%3\n")
                           .arg(QString::fromUtf8(programLog(gl, program)),
                                shownText(vertex, vertexStage),
                                shownText(fragment, fragmentStage)));
}
