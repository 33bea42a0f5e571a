#include "ShaderSet.h"

#include "LoadShaders.h"
#include "ViewState.h"

#include <QFile>
#include <QOpenGLFunctions_2_0>

// The shader texts live in a resource compiled into this static library;
// referencing its initialiser keeps the linker from dropping it.
static void initShaderResources()
{
    Q_INIT_RESOURCE(shaders);
}

namespace {

GLuint buildProgram(const char* name)
{
    const QString n = QString::fromLatin1(name);
    return LoadShaders(ShaderSet::readText(n, QStringLiteral("vert")),
                       ShaderSet::readText(n, QStringLiteral("frag")));
}

void setSampler(QOpenGLFunctions_2_0& gl, GLuint program, const char* name, int unit)
{
    gl.glUniform1i(gl.glGetUniformLocation(program, name), unit);
}

} // namespace

std::optional<QString> ShaderSet::readText(const QString& name, const QString& type)
{
    initShaderResources();
    QFile file(QStringLiteral(":/shaders/%1.%2").arg(name, type));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

void ShaderSet::build(QOpenGLFunctions_2_0& gl, ViewState& s)
{
    s.shader_2d = buildProgram("2d");
    gl.glUseProgram(s.shader_2d);
    setSampler(gl, s.shader_2d, "voxelTexture", TextureUnit::kVoxels);
    setSampler(gl, s.shader_2d, "transferFunctionTexture", TextureUnit::kTransferFunction);
    setSampler(gl, s.shader_2d, "brickTexture", TextureUnit::kBricks);

    s.shader_3d = buildProgram("3d");
    gl.glUseProgram(s.shader_3d);
    setSampler(gl, s.shader_3d, "voxelTexture", TextureUnit::kVoxels);
    setSampler(gl, s.shader_3d, "transferFunctionTexture", TextureUnit::kTransferFunction);
    setSampler(gl, s.shader_3d, "rayStartTexture", TextureUnit::kRayStart);
    setSampler(gl, s.shader_3d, "rayEndTexture", TextureUnit::kRayEnd);
    setSampler(gl, s.shader_3d, "brickTexture", TextureUnit::kBricks);
    setSampler(gl, s.shader_3d, "gradientTexture", TextureUnit::kGradients);

    s.shader_raypos = buildProgram("raypos");
}
