#include "ShaderSet.h"

#include "BrickGrid.h"
#include "LoadShaders.h"
#include "RenderMethods.h"
#include "ViewState.h"
#include "ViewingDirection.h"

#include <QFile>
#include <QOpenGLFunctions_2_0>
#include <QRegularExpression>
#include <QStringList>

// The shader texts live in a resource compiled into this static library;
// referencing its initialiser keeps the linker from dropping it.
static void initShaderResources()
{
    Q_INIT_RESOURCE(shaders);
}

namespace {

// The programs whose fragment stage samples the volume.
bool takesPrelude(const QString& name, const QString& type)
{
    return type == QLatin1String("frag") &&
           (name == QLatin1String("2d") || name == QLatin1String("3d"));
}

std::optional<QString> resourceText(const QString& name, const QString& type)
{
    initShaderResources();
    QFile file(QStringLiteral(":/shaders/%1.%2").arg(name, type));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

// A #line directive that numbers the next line `next` of source string
// `source`. Before GLSL 3.30 the directive names the line it stands on.
QString lineDirective(int next, int source, int version)
{
    return QStringLiteral("#line %1 %2\n").arg(version < 330 ? next - 1 : next).arg(source);
}

template <std::size_t N>
void defineNames(QString& out, const std::array<RenderMethods::ShaderName, N>& names)
{
    for (const RenderMethods::ShaderName& n : names)
        out += QStringLiteral("#define %1 %2\n").arg(QLatin1String(n.name)).arg(n.method);
}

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
    const std::optional<QString> text = resourceText(name, type);
    if (!text || !takesPrelude(name, type))
        return text;
    return withPrelude(*text, prelude());
}

QString ShaderSet::definitions()
{
    QString out = QStringLiteral("#define BRICKS_PER_AXIS %1\n").arg(BrickGrid::kBricksPerAxis);
    defineNames(out, RenderMethods::kShaderNames3D);
    defineNames(out, RenderMethods::kShaderNames2D);
    out += QStringLiteral("#define VIEW_DIRECTIONS %1\n").arg(ViewingDirection::kCount);
    out += QStringLiteral("#define VIEW_FALLBACK %1\n").arg(ViewingDirection::kFallback);
    QStringList rows;
    for (const ViewingDirection& d : ViewingDirection::kTable)
        rows << QStringLiteral("ivec4(%1, %2, %3, %4)")
                    .arg(d.s)
                    .arg(d.t)
                    .arg(d.depth)
                    .arg(int(d.fromHighSide));
    out += QStringLiteral("#define VIEW_DIRECTION_TABLE ivec4[VIEW_DIRECTIONS](%1)\n")
               .arg(rows.join(QStringLiteral(", ")));
    return out;
}

QString ShaderSet::prelude()
{
    // Compiled in: missing only if the resource list is broken, which the
    // compiler then reports at the first use of a shared function.
    return definitions() +
           resourceText(QStringLiteral("sampling"), QStringLiteral("glsl")).value_or(QString());
}

QString ShaderSet::withPrelude(const QString& text, const QString& inserted)
{
    static const QRegularExpression versionLine(QStringLiteral("^\\s*#\\s*version\\s+(\\d+)"));
    static const QRegularExpression extensionLine(QStringLiteral("^\\s*#\\s*extension\\b"));
    QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype at = 0;  // lines kept in front
    int version = 110; // GLSL's when a text names none
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = versionLine.match(lines[i]);
        if (!match.hasMatch())
            continue;
        version = match.captured(1).toInt();
        at = i + 1;
        // Blank and comment lines may stand between the directives.
        for (qsizetype j = at; j < lines.size(); ++j) {
            const QString line = lines[j].trimmed();
            if (extensionLine.match(line).hasMatch())
                at = j + 1;
            else if (!line.isEmpty() && !line.startsWith(QLatin1String("//")))
                break;
        }
        break;
    }
    QString block = lineDirective(1, 1, version) + inserted;
    if (!block.endsWith(QLatin1Char('\n')))
        block += QLatin1Char('\n');
    block += lineDirective(int(at) + 1, 0, version);
    block.chop(1); // the join ends the line
    lines.insert(at, block);
    return lines.join(QLatin1Char('\n'));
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
