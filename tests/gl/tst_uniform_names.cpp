// Every uniform the C++ sets is one its program has: the GL ignores a name
// a program does not have, so a misspelt name would draw with a stale or
// zero value and nothing else would say so. The names checked are those the
// renderer set while drawing every method of both modes, as ProgramUniforms
// heard them, asked of the programs they were set on. A program has a name
// when the GL lists it among its active uniforms, or when the text it was
// built from declares it: each variant keeps only its method's code, and
// the compiler drops the uniforms that code does not read.

#include "GlTestSupport.h"
#include "OffscreenGlContext.h"
#include "ProgramUniforms.h"
#include "RenderMethods.h"
#include "SettingsSet.h"
#include "ShaderSet.h"
#include "StrictGlTest.h"
#include "Volume.h"
#include "VolumeRenderer.h"

#include <QOpenGLFramebufferObject>
#include <map>
#include <set>
#include <string>

using namespace gltest;

namespace {

using Heard = std::map<GLuint, std::set<std::string>>;

// Listens to ProgramUniforms while alive.
class UniformRecording {
public:
    UniformRecording()
        : previous_(ProgramUniforms::setRecorder(
              [this](GLuint program, const char* name) { heard[program].insert(name); }))
    {
    }
    ~UniformRecording() { ProgramUniforms::setRecorder(previous_); }

    Heard heard;

private:
    ProgramUniforms::Recorder previous_;
};

// The active uniforms of `program` as the GL lists them ("a[0]" as "a").
std::set<std::string> activeUniforms(QOpenGLFunctions_2_0& gl, GLuint program)
{
    GLint count = 0;
    GLint longest = 0;
    gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    std::set<std::string> names;
    std::string name(std::size_t(std::max(longest, 1)), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.glGetActiveUniform(program, GLuint(i), GLsizei(name.size()), &length, &size, &type,
                              name.data());
        std::string n(name.data(), std::size_t(length));
        if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0)
            n.resize(n.size() - 3);
        names.insert(n);
    }
    return names;
}

// Where a program was built from: its name and method in ShaderSet.
struct Source {
    QString name;
    int method = 0;
};

std::map<GLuint, Source> sourcesOf(const ViewState& s)
{
    std::map<GLuint, Source> sources;
    for (int m = 0; m < int(s.shader_2d.size()); ++m)
        sources[s.shader_2d[std::size_t(m)]] = {QStringLiteral("2d"), m};
    for (int m = 0; m < int(s.shader_3d.size()); ++m)
        sources[s.shader_3d[std::size_t(m)]] = {QStringLiteral("3d"), m};
    sources[s.shader_raypos] = {QStringLiteral("raypos"), 0};
    sources[s.shader_recolour] = {QStringLiteral("recolour"), 0};
    return sources;
}

// The uniforms the texts of `source` declare, as compiled, comments left out.
std::set<std::string> declaredUniforms(const Source& source)
{
    static const QRegularExpression comment(QStringLiteral("//[^\\n]*|/\\*.*?\\*/"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression declaration(QStringLiteral("\\buniform\\s+\\w+\\s+(\\w+)"));
    std::set<std::string> names;
    for (const QString& type : {QStringLiteral("vert"), QStringLiteral("frag")}) {
        QString text = ShaderSet::readText(source.name, type, source.method).value_or(QString());
        text.remove(comment);
        for (const QRegularExpressionMatch& m : declaration.globalMatch(text))
            names.insert(m.captured(1).toStdString());
    }
    return names;
}

// "“3d” 0 (program 7): stepsze" for every name heard that its program does
// not have.
QStringList unknownNames(QOpenGLFunctions_2_0& gl, const Heard& heard,
                         const std::map<GLuint, Source>& sources)
{
    QStringList unknown;
    for (const auto& [program, names] : heard) {
        const Source& source = sources.at(program);
        const std::set<std::string> active = activeUniforms(gl, program);
        const std::set<std::string> declared = declaredUniforms(source);
        for (const std::string& n : names)
            if (!active.contains(n) && !declared.contains(n))
                unknown << QStringLiteral("“%1” %2 (program %3): %4")
                               .arg(source.name)
                               .arg(source.method)
                               .arg(program)
                               .arg(QString::fromStdString(n));
    }
    return unknown;
}

// Ten voxels of each of a few values, so that no brick is skipped and the
// lit methods have gradients.
Volume smallVolume()
{
    std::vector<std::uint16_t> v(8 * 8 * 8);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = std::uint16_t((i * 397) % 4096);
    return Volume::fromBlock(volumeBlock(8, 8, 8, v));
}

ColourTable::Bytes opaqueTable()
{
    ColourTable::Bytes table{};
    table.fill(255);
    return table;
}

} // namespace

class TestUniformNames : public StrictGlTest {
    Q_OBJECT

private Q_SLOTS:
    void everyNameSetIsOneItsProgramHas();
    void aNameTheProgramLacksIsReported();
};

void TestUniformNames::everyNameSetIsOneItsProgramHas()
{
    const OffscreenGlContext context;
    if (!context.isCurrent())
        QSKIP("no OpenGL 2.0 context");
    QOpenGLFunctions_2_0& gl = *currentGL20();
    UniformRecording recording;
    {
        VolumeRenderer renderer;
        QCOMPARE(renderer.upload(smallVolume()), QString());
        renderer.upload(opaqueTable());
        SettingsSet settings = DocumentModel().settings();
        const auto drawAll = [&](int modus, std::size_t methods, int& method) {
            settings.modusPopUp = modus;
            for (method = 0; method < int(methods); ++method)
                QVERIFY(!renderer.drawImage(settings, QSize(16, 12)).isNull());
        };
        drawAll(0, RenderMethods::kTitles2D.size(), settings.method2DPopUp);
        drawAll(1, RenderMethods::kTitles3D.size(), settings.method3DPopUp);
        // "recolour" is built by the first frame that recolours: an edit of
        // the colour table in a projection drawn into the window's target.
        QOpenGLFramebufferObject target(QSize(16, 12));
        settings.method3DPopUp = RenderMethods::MaximumIntensity3D;
        renderer.draw(settings, target.handle(), target.size());
        for (std::uint8_t red : {std::uint8_t(10), std::uint8_t(20)}) {
            ColourTable::Bytes edited = opaqueTable();
            edited[4 * 100] = red;
            renderer.upload(edited);
            renderer.draw(settings, target.handle(), target.size());
        }
        QVERIFY(renderer.lastFrameRecoloured());

        // Every program was drawn with (or had its samplers set), so none
        // goes unchecked.
        const std::vector<GLuint> programs = renderer.programs();
        QCOMPARE(programs.size(),
                 RenderMethods::kTitles2D.size() + RenderMethods::kTitles3D.size() + 2);
        for (GLuint p : programs)
            QVERIFY2(recording.heard.contains(p) && !recording.heard.at(p).empty(),
                     qPrintable(QStringLiteral("program %1 had no uniform set").arg(p)));
        const QStringList unknown = unknownNames(gl, recording.heard, sourcesOf(renderer.state()));
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral(", "))));
    }
}

void TestUniformNames::aNameTheProgramLacksIsReported()
{
    // The check itself: a name the program does not have is caught; one it
    // reads, and one its text declares that this variant does not read
    // (slice has no use for the step), are not.
    const OffscreenGlContext context;
    if (!context.isCurrent())
        QSKIP("no OpenGL 2.0 context");
    QOpenGLFunctions_2_0& gl = *currentGL20();
    VolumeRenderer renderer;
    QCOMPARE(renderer.upload(smallVolume()), QString());
    renderer.upload(opaqueTable());
    SettingsSet settings = DocumentModel().settings();
    settings.modusPopUp = 0;
    settings.method2DPopUp = RenderMethods::Slice2D;
    QVERIFY(!renderer.drawImage(settings, QSize(16, 12)).isNull());
    const GLuint program = renderer.state().program2D(RenderMethods::Slice2D);
    const std::set<std::string> active = activeUniforms(gl, program);
    QVERIFY(active.contains("depth"));
    QVERIFY(!active.contains("stepsize"));
    UniformRecording recording;
    gl.glUseProgram(program);
    const ProgramUniforms u(gl, program);
    u.set("depth", 0.5f);
    u.set("stepsize", 0.5f);
    u.set("stepsze", 0.5f);
    QCOMPARE(unknownNames(gl, recording.heard, sourcesOf(renderer.state())),
             QStringList{QStringLiteral("“2d” 0 (program %1): stepsze").arg(program)});
}

QUENFAR_GL_TEST_MAIN(TestUniformNames)
#include "tst_uniform_names.moc"
