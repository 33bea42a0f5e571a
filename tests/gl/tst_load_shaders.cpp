// The shader loader in a context of its own: programs from one stage,
// prefixes, the order of logs and failures, and the exact fatal messages;
// the shader set's texts and where its prelude goes.

#include "GlTestSupport.h"
#include "LoadShaders.h"
#include "RenderMethods.h"
#include "ShaderSet.h"

#include <QOffscreenSurface>
#include <QUuid>

using namespace gltest;

namespace {

// Writes the varying `colour`, which neither fragment text that is meant to link reads, so it can
// also stand alone as a vertex-only program.
const QString kVertex =
    QStringLiteral("#version 110\n"
                   "varying vec4 colour;\n"
                   "void main() { colour = gl_Color; gl_Position = ftransform(); }\n");
// Reads no varying, so it links with any vertex stage and also without one.
const QString kFragment =
    QStringLiteral("#version 110\n"
                   "void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n");
// Compiles, with a warning in its log.
const QString kFragmentWithWarning =
    QStringLiteral("#version 110\n"
                   "#extension GL_QUENFAR_not_an_extension : warn\n"
                   "void main() { gl_FragColor = vec4(1.0); }\n");
// The undeclared name is what the compile failure test looks for in the log.
const QString kBrokenVertex = QStringLiteral("#version 110\n"
                                             "void main() { gl_Position = not_declared; }\n");
// Reads a varying the vertex shader above never writes: compiles, does not link.
const QString kUnmatchedFragment = QStringLiteral("#version 110\n"
                                                  "varying vec4 elsewhere;\n"
                                                  "void main() { gl_FragColor = elsewhere; }\n");

// Mesa keeps compiled shaders in a cache, across runs too, and gives a
// cached shader no log; a text never compiled before is compiled afresh.
QString fresh(const QString& text)
{
    // The stamp is a comment line added at the end, so neither the meaning of the text nor the
    // numbers of its lines change. Two calls with the same text give different results.
    return text + QStringLiteral("// %1\n").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// The messages of the log and of the fatal reporter, in order.
QStringList& journal()
{
    // A message handler is a plain function without state of its own, so the list it shares with
    // the tests is a function-local static, made at first use. It outlives each test, which is why
    // init() empties it.
    static QStringList lines;
    return lines;
}

// Keeps the text alone and drops the type, so the tests recognise a warning by the words it starts
// with.
void record(QtMsgType, const QMessageLogContext&, const QString& message)
{
    journal() << message;
}

// Needs a current context. A failed query leaves `value` untouched, so a bad program name gives
// −1, which equals none of the expected 1 or 2.
GLint programParameter(GLuint program, GLenum which)
{
    GLint value = -1;
    QOpenGLContext::currentContext()->functions()->glGetProgramiv(program, which, &value);
    return value;
}

} // namespace

// One surface and one context serve all the tests, while the journal and the message handler are
// set up anew around each. A logged message is not a failure in itself here: the tests compare
// what was logged with what they expect.
class TestLoadShaders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test; init() and cleanup() run around every test
    // function, and around every row of one with data.
    void initTestCase();
    void init();
    void cleanup();

    void vertexAndFragmentLink();
    void oneStageMakesAProgram_data();
    void oneStageMakesAProgram();
    void prefixGoesInFrontOfEachText();
    void warningsAreLoggedAndLoadingGoesOn();
    void compileFailureComesAfterBothLogs();
    void bothTextsAbsentFailsBeforeAnyGlObject();
    void linkFailureShowsLogAndTexts();
    void emptyTextIsTheCompilersVerdict();
    void absentTextShowsAsNoneInTheLinkMessage();
    void theShaderSetIsInTheResources_data();
    void theShaderSetIsInTheResources();
    void preludeFollowsTheLeadingDirectives_data();
    void preludeFollowsTheLeadingDirectives();
    void messagesGiveTheTextsOwnLines();

private:
    // Declared before the context, so it is destroyed after it: members go in reverse order, and
    // the context is current on this surface.
    QOffscreenSurface surface_;
    QOpenGLContext context_;
    // The handler that init() replaced, kept so that cleanup() can put it back.
    QtMessageHandler previousHandler_ = nullptr;
};

void TestLoadShaders::initTestCase()
{
    // Surface and context ask for the same format, the view's own, because a context can only be
    // made current on a surface compatible with it. The format must be set before create() to take
    // effect.
    surface_.setFormat(CocoaOpenGLView::pixelFormat());
    surface_.create();
    context_.setFormat(CocoaOpenGLView::pixelFormat());
    QVERIFY(context_.create());
}

void TestLoadShaders::init()
{
    // Repeated before each test because one of them releases the context.
    QVERIFY(context_.makeCurrent(&surface_));
    journal().clear();
    previousHandler_ = qInstallMessageHandler(record);
}

void TestLoadShaders::cleanup()
{
    // Hands logging back, so messages between tests do not land in the journal.
    qInstallMessageHandler(previousHandler_);
}

void TestLoadShaders::vertexAndFragmentLink()
{
    const GLuint program = LoadShaders(kVertex, kFragment);
    QVERIFY(program != 0);
    QCOMPARE(programParameter(program, GL_LINK_STATUS), 1);
    // Counts the shaders still attached after the link; a loader that detached them would fail
    // here.
    QCOMPARE(programParameter(program, GL_ATTACHED_SHADERS), 2);
    // A stage with an empty log must not leave a message.
    QVERIFY(journal().isEmpty());
}

void TestLoadShaders::oneStageMakesAProgram_data()
{
    QTest::addColumn<bool>("vertexOnly");
    QTest::newRow("fragment only") << false;
    QTest::newRow("vertex only") << true;
}

void TestLoadShaders::oneStageMakesAProgram()
{
    QFETCH(bool, vertexOnly);
    // The missing stage is the fixed-function pipeline's.
    const GLuint program =
        vertexOnly ? LoadShaders(kVertex, std::nullopt) : LoadShaders(std::nullopt, kFragment);
    QVERIFY(program != 0);
    QCOMPARE(programParameter(program, GL_LINK_STATUS), 1);
    // The absent stage gets no placeholder shader: only the given one is attached.
    QCOMPARE(programParameter(program, GL_ATTACHED_SHADERS), 1);
}

void TestLoadShaders::prefixGoesInFrontOfEachText()
{
    // Neither text compiles without the prefix's version and definition.
    const QString prefix =
        QStringLiteral("#version 110\n#define COLOUR vec4(0.0, 1.0, 0.0, 1.0)\n");
    const QString vertex =
        QStringLiteral("void main() { gl_FrontColor = COLOUR; gl_Position = ftransform(); }\n");
    const QString fragment = QStringLiteral("void main() { gl_FragColor = COLOUR; }\n");
    const GLuint program = LoadShaders(vertex, fragment, prefix);
    QCOMPARE(programParameter(program, GL_LINK_STATUS), 1);
}

void TestLoadShaders::warningsAreLoggedAndLoadingGoesOn()
{
    // Without fresh() a cached shader would bring no log, and the journal would stay empty.
    const GLuint program = LoadShaders(kVertex, fresh(kFragmentWithWarning));
    QCOMPARE(programParameter(program, GL_LINK_STATUS), 1);
    // The vertex stage compiles without a log, so the one entry is the fragment's.
    QCOMPARE(journal().size(), 1);
    QVERIFY(journal()[0].startsWith(QStringLiteral("Warning: shader log: ")));
    QVERIFY(journal()[0].contains(QStringLiteral("GL_QUENFAR_not_an_extension")));
    QVERIFY(journal()[0].endsWith(QLatin1Char('\n')));
}

void TestLoadShaders::compileFailureComesAfterBothLogs()
{
    const FatalTrap trap;
    try {
        LoadShaders(fresh(kBrokenVertex), fresh(kFragmentWithWarning));
        QFAIL("LoadShaders returned");
    } catch (const FatalRaised& fatal) {
        // The failure joins the same list as the logs, so one list shows their order.
        journal() << QStringLiteral("fatal: ") + fatal.message;
    }
    // The vertex log, then the fragment log, then the failure.
    QVERIFY2(journal().size() == 3, qPrintable(journal().join(QStringLiteral("|"))));
    QVERIFY(journal()[0].startsWith(QStringLiteral("Warning: shader log: ")));
    QVERIFY(journal()[0].contains(QStringLiteral("not_declared")));
    // The fragment text is compiled although the vertex text has already failed; stopping at the
    // first failure would leave two entries instead of three.
    QVERIFY(journal()[1].contains(QStringLiteral("GL_QUENFAR_not_an_extension")));
    QCOMPARE(journal()[2], QStringLiteral("fatal: Error: couldn't compile shaders!\n"));
}

void TestLoadShaders::bothTextsAbsentFailsBeforeAnyGlObject()
{
    // With no context at all any GL call would crash: the check comes first.
    context_.doneCurrent();
    QVERIFY(!QOpenGLContext::currentContext());
    const FatalTrap trap;
    // Stays empty if LoadShaders returns, so the comparison below fails in that case too.
    QString message;
    try {
        LoadShaders(std::nullopt, std::nullopt);
    } catch (const FatalRaised& fatal) {
        message = fatal.message;
    }
    QCOMPARE(message, QStringLiteral("Error: can't load empty shaders"));
}

void TestLoadShaders::linkFailureShowsLogAndTexts()
{
    const FatalTrap trap;
    QString message;
    try {
        LoadShaders(kVertex, kUnmatchedFragment);
    } catch (const FatalRaised& fatal) {
        message = fatal.message;
    }
    const QString head = QStringLiteral("Error: couldn't link shaders:\n");
    QVERIFY2(message.startsWith(head), qPrintable(message));
    QVERIFY(message.endsWith(QLatin1Char('\n') + kVertex + QLatin1Char('\n') + kUnmatchedFragment +
                             QLatin1Char('\n')));
    // Cuts out the log between the head and the texts; the 3 stands for the newlines before,
    // between and after the two texts. With a head of 30 characters and a log of 50, the message
    // is 83 characters plus both texts, and 83 − 30 − 3 leaves 50. The cut matters because the
    // fragment text itself contains "elsewhere", so a search of the whole message would prove
    // nothing.
    const QString log = message.mid(head.size(), message.size() - head.size() - kVertex.size() -
                                                     kUnmatchedFragment.size() - 3);
    QVERIFY2(log.contains(QStringLiteral("elsewhere")), qPrintable(log));
}

void TestLoadShaders::emptyTextIsTheCompilersVerdict()
{
    // A present text is compiled even when empty; Mesa rejects an empty
    // translation unit, with a log.
    const FatalTrap trap;
    QString message;
    try {
        // A QString argument counts as present whatever it holds; only std::nullopt means absent.
        LoadShaders(std::nullopt, QString());
    } catch (const FatalRaised& fatal) {
        message = fatal.message;
    }
    QCOMPARE(message, QStringLiteral("Error: couldn't compile shaders!\n"));
    QCOMPARE(journal().size(), 1);
    QVERIFY(journal()[0].startsWith(QStringLiteral("Warning: shader log: ")));
}

void TestLoadShaders::absentTextShowsAsNoneInTheLinkMessage()
{
    // A vertex text that does not link with the fragment text; the
    // fragment text absent instead shows as "(none)".
    const QString vertex = QStringLiteral("#version 110\n"
                                          "vec4 helper();\n"
                                          "void main() { gl_Position = helper(); }\n");
    const FatalTrap trap;
    QString message;
    try {
        // `helper` is declared but never defined. That compiles, since another shader of the same
        // stage could define it, and fails only at the link.
        LoadShaders(vertex, std::nullopt);
    } catch (const FatalRaised& fatal) {
        message = fatal.message;
    }
    QVERIFY2(message.startsWith(QStringLiteral("Error: couldn't link shaders:\n")),
             qPrintable(message));
    QVERIFY2(message.endsWith(QLatin1Char('\n') + vertex + QStringLiteral("\n(none)\n")),
             qPrintable(message));
}

void TestLoadShaders::theShaderSetIsInTheResources_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("method");
    QTest::newRow("raypos") << QStringLiteral("raypos") << 0;
    QTest::newRow("recolour") << QStringLiteral("recolour") << 0;
    // The test uses `method` as an index into this same table, so each entry has to stand at the
    // position its method number gives.
    for (const RenderMethods::ShaderName& n : RenderMethods::kShaderNames2D)
        QTest::addRow("2d %s", n.name) << QStringLiteral("2d") << n.method;
    for (const RenderMethods::ShaderName& n : RenderMethods::kShaderNames3D)
        QTest::addRow("3d %s", n.name) << QStringLiteral("3d") << n.method;
}

// Every variant of every program builds cleanly and is the variant asked for.
void TestLoadShaders::theShaderSetIsInTheResources()
{
    QFETCH(QString, name);
    QFETCH(int, method);
    const std::optional<QString> vertex = ShaderSet::readText(name, QStringLiteral("vert"), method);
    const std::optional<QString> fragment =
        ShaderSet::readText(name, QStringLiteral("frag"), method);
    QVERIFY(vertex && fragment);
    if (ShaderSet::variantCount(name) > 1) {
        // The conditional needs one type for both branches, so the tables are copied into vectors,
        // and the reference keeps the chosen one alive. Any name other than "3d" is checked
        // against the 2D table.
        const auto& names =
            name == QLatin1String("3d")
                ? std::vector<RenderMethods::ShaderName>(RenderMethods::kShaderNames3D.begin(),
                                                         RenderMethods::kShaderNames3D.end())
                : std::vector<RenderMethods::ShaderName>(RenderMethods::kShaderNames2D.begin(),
                                                         RenderMethods::kShaderNames2D.end());
        QCOMPARE(fragment->count(QStringLiteral("#define METHOD ")), 1);
        // The newline in the pattern makes the whole name match, not just the start of a longer
        // one.
        QVERIFY(fragment->contains(QStringLiteral("#define METHOD %1\n")
                                       .arg(QLatin1String(names[std::size_t(method)].name))));
    }
    // They build without a word in the log.
    const GLuint program = LoadShaders(vertex, fragment);
    QCOMPARE(programParameter(program, GL_LINK_STATUS), 1);
    QVERIFY2(journal().isEmpty(), qPrintable(journal().join(QLatin1Char('\n'))));
    // An unknown stage must give no value at all; even an empty text would fail here.
    QVERIFY(!ShaderSet::readText(name, QStringLiteral("geom")));
}

void TestLoadShaders::preludeFollowsTheLeadingDirectives_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("expected");
    // Before GLSL 3.30 "#line n" numbers its own line n.
    QTest::newRow("after the version") << "#version 120\nvoid main() {}\n"
                                       << "P\n"
                                       << "#version 120\n#line 0 1\nP\n#line 1 0\nvoid main() {}\n";
    // The missing newline is supplied; otherwise the following "#line" would not start a line of
    // its own and would be no directive.
    QTest::newRow("inserted text without its last newline")
        << "#version 120\nvoid main() {}\n"
        << "P"
        << "#version 120\n#line 0 1\nP\n#line 1 0\nvoid main() {}\n";
    QTest::newRow("extensions stay in front, with comments between")
        << "#version 120\n// why\n#extension GL_A : require\n\n  #  extension GL_B : enable\n// "
           "body\nint x;\n"
        << "P\n"
        << "#version 120\n// why\n#extension GL_A : require\n\n  #  extension GL_B : enable\n"
           "#line 0 1\nP\n#line 5 0\n// body\nint x;\n";
    QTest::newRow("an extension after code stays where it is")
        << "#version 110\nint x;\n#extension GL_A : enable\n"
        << "P\n"
        << "#version 110\n#line 0 1\nP\n#line 1 0\nint x;\n#extension GL_A : enable\n";
    QTest::newRow("a comment before the version")
        << "// header\n#version 110\nint x;"
        << "P\n"
        << "// header\n#version 110\n#line 0 1\nP\n#line 2 0\nint x;";
    QTest::newRow("no version: at the start") << "int x;\n"
                                              << "P\n"
                                              << "#line 0 1\nP\n#line 0 0\nint x;\n";
    // Here "#line n" gives the number to the line after it, so both numbers are one higher than in
    // the older form.
    QTest::newRow("3.30 numbers the next line")
        << "#version 330 core\nint x;\n"
        << "P\n"
        << "#version 330 core\n#line 1 1\nP\n#line 2 0\nint x;\n";
}

void TestLoadShaders::preludeFollowsTheLeadingDirectives()
{
    QFETCH(QString, text);
    QFETCH(QString, inserted);
    QFETCH(QString, expected);
    // Compares text only and compiles nothing, so the extension names need not exist.
    QCOMPARE(ShaderSet::withPrelude(text, inserted), expected);
}

void TestLoadShaders::messagesGiveTheTextsOwnLines()
{
    // The shared functions compile behind an extension directive, and an
    // error on line 4 of the text is reported on line 4.
    const QString text =
        QStringLiteral("#version 120\n"
                       "#extension GL_ARB_texture_rectangle : require\n"
                       "\n"
                       "void main() { gl_FragColor = classify(intensity(vec3(not_declared))); }\n");
    const FatalTrap trap;
    try {
        LoadShaders(std::nullopt, ShaderSet::withPrelude(fresh(text), ShaderSet::prelude()));
        QFAIL("LoadShaders returned");
    } catch (const FatalRaised&) {
    }
    QVERIFY2(journal().size() == 1, qPrintable(journal().join(QLatin1Char('|'))));
    // In "0:4(" the 0 is the text's own source number and the 4 its line; an error inside the
    // prelude would carry source number 1.
    QVERIFY2(journal()[0].contains(QStringLiteral("0:4(")) &&
                 journal()[0].contains(QStringLiteral("not_declared")),
             qPrintable(journal()[0]));
}

QUENFAR_GL_TEST_MAIN(TestLoadShaders)
#include "tst_load_shaders.moc"
