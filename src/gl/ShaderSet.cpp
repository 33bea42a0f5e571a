#include "ShaderSet.h"

#include "BrickGrid.h"
#include "FatalError.h"
#include "LoadShaders.h"
#include "ProgramUniforms.h"
#include "RenderMethods.h"
#include "ViewState.h"
#include "ViewingDirection.h"

#include <QFile>
#include <QOpenGLFunctions_2_0>
#include <QRegularExpression>
#include <QStringList>
#include <initializer_list>
#include <utility>

// The shader texts live in a resource compiled into this static library;
// referencing its initialiser keeps the linker from dropping it.
static void initShaderResources()
{
    Q_INIT_RESOURCE(shaders);
}

namespace {

// "2d", "3d" and "recolour" draw a quad and read the colour table.
bool drawsQuad(const QString& name)
{
    return name == QLatin1String("2d") || name == QLatin1String("3d") ||
           name == QLatin1String("recolour");
}

// The programs whose fragment stage samples the volume or the colour table.
bool takesPrelude(const QString& name, const QString& type)
{
    return type == QLatin1String("frag") && drawsQuad(name);
}

// The quad's programs share its vertex text; everything else has a text of
// its own name.
QString resourceName(const QString& name, const QString& type)
{
    if (type == QLatin1String("vert") && drawsQuad(name))
        return QStringLiteral("quad");
    return name;
}

std::optional<QString> resourceText(const QString& name, const QString& type)
{
    initShaderResources();
    QFile file(QStringLiteral(":/shaders/%1.%2").arg(resourceName(name, type), type));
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

// The shader name of `method` among program `name`'s variants; empty for a
// program without variants.
QString methodName(const QString& name, int method)
{
    const auto find = [method](const auto& names) {
        for (const RenderMethods::ShaderName& n : names)
            if (n.method == method)
                return QString::fromLatin1(n.name);
        return QString::fromLatin1(names.front().name);
    };
    if (name == QLatin1String("3d"))
        return find(RenderMethods::kShaderNames3D);
    if (name == QLatin1String("2d"))
        return find(RenderMethods::kShaderNames2D);
    return QString();
}

// A failure ends the process inside LoadShaders; the log names the variant
// first, since the report itself keeps its fixed wording.
GLuint buildProgram(const QString& n, int method)
{
    const QString variant = methodName(n, method);
    const QString label = variant.isEmpty() ? QStringLiteral("“%1”").arg(n)
                                            : QStringLiteral("“%1” %2").arg(n, variant);
    // Runs only inside LoadShaders, while `previous` lives; the reporter
    // calls a copy, so putting `previous` back from inside is safe.
    FatalError::Handler previous;
    previous = FatalError::setHandler([&previous, label](const QString& message) {
        qWarning("Warning: building program %s failed", qPrintable(label));
        FatalError::setHandler(previous);
        FatalError::report(message);
    });
    const GLuint program = LoadShaders(ShaderSet::readText(n, QStringLiteral("vert"), method),
                                       ShaderSet::readText(n, QStringLiteral("frag"), method));
    FatalError::setHandler(previous);
    return program;
}

void setSampler(QOpenGLFunctions_2_0& gl, GLuint program, const char* name, int unit)
{
    ProgramUniforms(gl, program).set(name, GLint(unit));
}

} // namespace

std::optional<QString> ShaderSet::readText(const QString& name, const QString& type, int method)
{
    const std::optional<QString> text = resourceText(name, type);
    if (!text || !takesPrelude(name, type))
        return text;
    return withPrelude(*text, prelude(name, method));
}

int ShaderSet::variantCount(const QString& name)
{
    if (name == QLatin1String("3d"))
        return int(RenderMethods::kShaderNames3D.size());
    if (name == QLatin1String("2d"))
        return int(RenderMethods::kShaderNames2D.size());
    return 1;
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

QString ShaderSet::prelude(const QString& name, int method)
{
    QString out = definitions();
    const QString variant = methodName(name, method);
    if (!variant.isEmpty())
        out += QStringLiteral("#define METHOD %1\n").arg(variant);
    // Compiled in: missing only if the resource list is broken, which the
    // compiler then reports at the first use of a shared function.
    return out +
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

GLuint ShaderSet::build(QOpenGLFunctions_2_0& gl, const QString& name, int method)
{
    // Every variant of a program samples the same textures.
    using Samplers = std::initializer_list<std::pair<const char*, int>>;
    static const Samplers k2D = {{"voxelTexture", TextureUnit::kVoxels},
                                 {"transferFunctionTexture", TextureUnit::kTransferFunction},
                                 {"brickTexture", TextureUnit::kBricks}};
    static const Samplers k3D = {{"voxelTexture", TextureUnit::kVoxels},
                                 {"transferFunctionTexture", TextureUnit::kTransferFunction},
                                 {"rayStartTexture", TextureUnit::kRayStart},
                                 {"rayEndTexture", TextureUnit::kRayEnd},
                                 {"brickTexture", TextureUnit::kBricks},
                                 {"gradientTexture", TextureUnit::kGradients}};
    static const Samplers kRecolour = {{"keptTexture", TextureUnit::kKeptIntensity},
                                       {"transferFunctionTexture", TextureUnit::kTransferFunction}};
    const GLuint program = buildProgram(name, method);
    gl.glUseProgram(program);
    const Samplers* samplers = name == QLatin1String("2d")         ? &k2D
                               : name == QLatin1String("3d")       ? &k3D
                               : name == QLatin1String("recolour") ? &kRecolour
                                                                   : nullptr;
    if (samplers)
        for (const auto& [sampler, unit] : *samplers)
            setSampler(gl, program, sampler, unit);
    return program;
}
