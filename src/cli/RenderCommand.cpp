#include "RenderCommand.h"

#include "ColourTable.h"
#include "CommandLinePath.h"
#include "DocumentError.h"
#include "DocumentModel.h"
#include "DocumentReader.h"
#include "FatalError.h"
#include "GLDriverResidency.h"
#include "GlFunctions.h"
#include "HeadlessGl.h"
#include "OffscreenGlContext.h"
#include "OrientationOverlayPainter.h"
#include "PngWriter.h"
#include "ResourceLocator.h"
#include "SettingsSet.h"
#include "StartupTimeline.h"
#include "VolumeLoadResult.h"
#include "VolumeLoader.h"
#include "VolumeRenderer.h"
#include "VolumeSource.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLFramebufferObject>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kMaxExtent = VolumeRenderer::kMaxImageSide;
constexpr int kMaxFrames = 100000;

// At most five digits a side keeps toInt from overflowing. The range test then refuses a zero
// side, as in "0x600", and sides above the limit.
std::optional<QSize> parseSize(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int w = m.captured(1).toInt();
    const int h = m.captured(2).toInt();
    if (w < 1 || h < 1 || w > kMaxExtent || h > kMaxExtent)
        return std::nullopt;
    return QSize(w, h);
}

// Ends the process at once, without returning to render and without running the destructors of its
// local objects.
[[noreturn]] void printFatal(const QString& message)
{
    FatalError::writeToStandardError(
        message.endsWith(QLatin1Char('\n')) ? message : message + QLatin1Char('\n'));
    std::exit(1);
}

int fail(const QString& message)
{
    QTextStream(stderr) << "quenfar-cli render: " << message << '\n';
    return 1;
}

// NAME=VALUE of --set: a setting's name and a number; nothing otherwise.
std::optional<std::pair<const SettingDescriptor*, double>> parseAssignment(const QString& text)
{
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    // The split is at the first '='. A text with no '=' or with nothing before it, such as "=5",
    // finds no setting and is refused.
    const SettingDescriptor* d = eq > 0 ? findSetting(text.left(eq)) : nullptr;
    bool ok = false;
    const double value = eq > 0 ? text.mid(eq + 1).toDouble(&ok) : 0.0;
    if (!d || !ok)
        return std::nullopt;
    return std::pair{d, value};
}

void applySettings(const QStringList& assignments, SettingsSet& settings)
{
    for (const QString& a : assignments)
        if (const auto parsed = parseAssignment(a))
            parsed->first->write(settings, parsed->second);
}

double median(std::vector<double> values);

// Times `frames` frames of the size the image has, drawn into a target of
// their own, and prints the median.
void printFrameTimes(VolumeRenderer& renderer, const DocumentModel& doc,
                     const RenderCommand::Options& o, double firstFrameMs, double beforeMainMs)
{
    QOpenGLFramebufferObject target(o.size);
    std::vector<double> times;
    times.reserve(std::size_t(o.frames));
    for (int i = 0; i < o.frames; ++i) {
        QElapsedTimer t;
        t.start();
        renderer.draw(doc.settings(), target.handle(), o.size);
        currentGL20()->glFinish();
        times.push_back(double(t.nsecsElapsed()) / 1.0e6);
    }
    QTextStream out(stdout);
    out << "first frame: " << QString::number(firstFrameMs, 'f', 0) << " ms after process start ("
        << QString::number(beforeMainMs, 'f', 0) << " ms before main)\n";
    out << "median: " << QString::number(median(times), 'f', 2) << " ms per frame over " << o.frames
        << " frames at " << o.size.width() << 'x' << o.size.height() << '\n';
}

// Takes a copy, so sorting leaves the caller's list in measured order. The list must not be empty.
// For an even count the middle two are averaged: 2, 3, 5, 9 gives 0.5 * (3 + 5) = 4.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The same frame the application exports, at the same size; what the GL
// refuses ends the process.
QImage renderFirstFrame(VolumeRenderer& renderer, const DocumentModel& doc,
                        const VolumeChoice& choice, const Volume& volume, QSize size)
{
    // Computed while the voxels go up.
    renderer.prefetchGradients(volume, doc.settings());
    // Uploaded before the colour table, as the application's view does.
    const QString refusal = renderer.upload(volume);
    if (!refusal.isEmpty())
        printFatal(choice.isFile() ? refusal + QLatin1Char('\n') +
                                         VolumeLoadResult::refused(choice, refusal).explanation()
                                   : refusal);
    renderer.upload(ColourTable::build(ColourTable::forMode(
        doc.settings().modusPopUp, doc.transferFunction2DView(), doc.transferFunction3DView())));
    return renderer.drawImage(doc.settings(), size);
}

// The document with --set applied and the volume the frame shows, and that
// volume's reading on a thread of its own (started as soon as the
// arguments tell what to read, so that it runs while the GL platform is
// chosen, Qt starts, the context is made and the program compiles).
struct Reading {
    QStringList arguments; // as parsed
    DocumentModel doc;
    VolumeChoice choice;
    std::future<VolumeLoadResult> result;
};

// Why the document or its volume cannot be resolved, as the command says
// it; empty when `r` is resolved.
QString resolve(const RenderCommand::Options& o, Reading& r)
{
    QString error;
    if (!o.document.isEmpty() && !DocumentReader::read(o.document, r.doc, &error))
        return error;
    applySettings(o.settings, r.doc.settings());
    // Without --volume or --dataset, the volume the document names, a file
    // read with the mapping the document kept.
    r.choice = r.doc.volume();
    if (!o.volume.isEmpty())
        r.choice = VolumeChoice::file(o.volume);
    else if (o.dataset)
        r.choice = VolumeChoice::builtIn(*o.dataset);
    else if (r.choice.isFile() && r.doc.storedVolumeCandidates().isEmpty())
        // A document that names no file: the second built-in dataset, as a
        // cancelled question gives.
        r.choice = VolumeChoice::builtIn(VolumeSource::kCancelFallbackIndex);
    else if (r.choice.isFile() && r.doc.storedVolumeFile().isEmpty())
        return QStringLiteral("the document's volume “%1” is missing; give --volume")
            .arg(r.doc.storedVolumeMissingPath());
    if (o.time)
        r.choice = r.choice.atTime(*o.time);
    r.doc.settings().datasetPopUp = r.choice.datasetIndex();
    return QString();
}

void startReading(Reading& r, const ResourceLocator& resources)
{
    StartupTimeline::mark("volume: reading");
    r.result = std::async(std::launch::async, [choice = r.choice, resources] {
        return VolumeLoader::load(choice, resources);
    });
}

// The reading of the volume `arguments` ask for, before the application
// object exists; nothing when they are not a good command line (the
// command then says why at its usual place).
std::unique_ptr<Reading> readEarly(const QStringList& arguments)
{
    QString error;
    const std::optional<RenderCommand::Options> o = RenderCommand::parse(arguments, &error);
    if (!o)
        return nullptr;
    auto r = std::make_unique<Reading>();
    r->arguments = arguments;
    if (!resolve(*o, *r).isEmpty())
        return nullptr;
    // ResourceLocator::forApplication's folder, found without the
    // application object that it asks for the executable's folder.
    const QString bin = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (bin.isEmpty())
        return nullptr;
    startReading(*r, ResourceLocator({QDir::cleanPath(bin + QStringLiteral("/../share/quenfar"))}));
    return r;
}

int render(const RenderCommand::Options& o, double beforeMainMs, std::unique_ptr<Reading> r)
{
    QString error;
    if (!r) {
        r = std::make_unique<Reading>();
        if (const QString why = resolve(o, *r); !why.isEmpty())
            return fail(why);
        startReading(*r, ResourceLocator::forApplication());
    }
    const DocumentModel& doc = r->doc;
    const VolumeChoice& choice = r->choice;
    const OffscreenGlContext context;
    std::optional<VolumeRenderer> renderer;
    if (context.isCurrent()) {
        StartupTimeline::mark("GL context");
        renderer.emplace();
        renderer->buildProgramsFor(doc.settings());
    }
    // A volume that cannot be read says so first, as when nothing ran
    // beside its reading.
    VolumeLoadResult loaded = r->result.get();
    StartupTimeline::mark("volume: read, inflated, statistics");
    // Nobody is there to mend a file from a window: every failure ends here.
    if (!loaded.isLoaded())
        printFatal(choice.isFile() ? loaded.message() + QLatin1Char('\n') + loaded.explanation()
                                   : loaded.message());
    // The loader shows the last time point for one beyond the file's, as a
    // document would; asked for on the command line, it is an error.
    if (o.time && *o.time >= loaded.volume()->timePoints())
        return fail(QStringLiteral("--time %1: the volume has %2 time point%3 (0 to %4)")
                        .arg(*o.time)
                        .arg(loaded.volume()->timePoints())
                        .arg(loaded.volume()->timePoints() == 1 ? QString() : QStringLiteral("s"))
                        .arg(loaded.volume()->timePoints() - 1));
    if (!renderer)
        return fail(QStringLiteral("no OpenGL context (is there a display?)"));
    // A volume in patient space is shown as the application shows it by
    // default: radiological, with its letters or marker.
    const PatientView patientView{loaded.volume()->patient.has_value()};
    renderer->setPatientView(patientView);
    const QImage frame = OrientationOverlayPainter::painted(
        renderFirstFrame(*renderer, doc, choice, loaded.volume()->volume, o.size), doc.settings(),
        patientView, {});
    const double firstFrameMs = StartupTimeline::millisecondsSinceProcessStart();
    GLDriverResidency::keepLoaded();
    if (o.frames > 0)
        printFrameTimes(*renderer, doc, o, firstFrameMs, beforeMainMs);
    if (frame.isNull())
        return fail(
            QStringLiteral("the GL cannot render %1x%2").arg(o.size.width()).arg(o.size.height()));
    if (!PngWriter::write(frame, o.out, &error))
        return fail(QStringLiteral("can't write \"%1\": %2").arg(o.out, error));
    return 0;
}

} // namespace

const char* RenderCommand::usage()
{
    return "usage: quenfar-cli render [DOCUMENT] [--dataset 0|1 | --volume FILE] --size WxH\n"
           "                          --out FILE.png [--time T] [--frames N] [--set "
           "NAME=VALUE]...\n";
}

bool RenderCommand::matches(int argc, char** argv)
{
    // Works on the raw arguments, so it needs no QApplication. The count is tested first because
    // argv[1] may not exist.
    return argc > 1 && std::strcmp(argv[1], "render") == 0;
}

namespace {

bool takesValue(const QString& option)
{
    static const QStringList options = {QStringLiteral("--dataset"), QStringLiteral("--volume"),
                                        QStringLiteral("--size"),    QStringLiteral("--out"),
                                        QStringLiteral("--frames"),  QStringLiteral("--set"),
                                        QStringLiteral("--time")};
    return options.contains(option);
}

// One option with its value; false when the value does not fit the option
// or the option was given twice where once is all.
bool applyOption(RenderCommand::Options& o, const QString& option, const QString& value)
{
    if (option == QStringLiteral("--dataset")) {
        if (o.dataset || (value != QStringLiteral("0") && value != QStringLiteral("1")))
            return false;
        o.dataset = value.toInt();
    } else if (option == QStringLiteral("--volume")) {
        if (!o.volume.isEmpty() || value.isEmpty())
            return false;
        o.volume = value;
    } else if (option == QStringLiteral("--size")) {
        const std::optional<QSize> size = parseSize(value);
        if (!size)
            return false;
        o.size = *size;
    } else if (option == QStringLiteral("--out")) {
        o.out = value;
    } else if (option == QStringLiteral("--time")) {
        bool ok = false;
        const int t = value.toInt(&ok);
        if (o.time || !ok || t < 0)
            return false;
        o.time = t;
    } else if (option == QStringLiteral("--frames")) {
        bool ok = false;
        o.frames = value.toInt(&ok);
        if (!ok || o.frames < 1 || o.frames > kMaxFrames)
            return false;
    } else {
        if (!parseAssignment(value))
            return false;
        o.settings << value;
    }
    return true;
}

} // namespace

std::optional<RenderCommand::Options> RenderCommand::parse(const QStringList& args, QString* error)
{
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (takesValue(a)) {
            // The next argument is taken as the value whatever it looks like: in "--out --size",
            // "--size" becomes the file name.
            if (i + 1 >= args.size() || !applyOption(o, a, args[i + 1])) {
                *error = i + 1 >= args.size()
                             ? QStringLiteral("%1 needs a value").arg(a)
                             : QStringLiteral("bad value \"%1\" for %2").arg(args[i + 1], a);
                return std::nullopt;
            }
            ++i;
        } else if (!a.startsWith(QStringLiteral("--")) && o.document.isEmpty()) {
            o.document = a;
        } else {
            *error = QStringLiteral("bad argument \"%1\"").arg(a);
            return std::nullopt;
        }
    }
    // These checks wait until all arguments are read, since options may come in any order. Only
    // the first problem found is reported.
    if (o.dataset && !o.volume.isEmpty())
        *error = QStringLiteral("--dataset and --volume exclude each other");
    else if (!o.size.isValid())
        *error = QStringLiteral("--size WxH is required (1 to %1 each)").arg(kMaxExtent);
    else if (o.out.isEmpty())
        *error = QStringLiteral("--out FILE.png is required");
    else
        return o;
    return std::nullopt;
}

int RenderCommand::main(int argc, char** argv)
{
    // Reads /proc through a QFile: the first QObject of the process is
    // made on this thread, which Qt then takes for its main thread, before
    // the volume's reading starts another.
    const double beforeMainMs = StartupTimeline::millisecondsSinceProcessStart();
    StartupTimeline::mark("main");
    // Choosing the GL platform (EGL's probe) takes a good part of the
    // start-up: the volume is read meanwhile.
    std::unique_ptr<Reading> early = readEarly(CommandLinePath::arguments(argc, argv).mid(1));
    // Without any platform for OpenGL Qt aborts in the application's
    // constructor; say what is missing instead.
    HeadlessGl gl(argc, argv, VolumeRenderer::surfaceFormat());
    if (!gl.hasPlatform()) {
        QTextStream(stderr) << "quenfar-cli render: no OpenGL: " << gl.whyNot()
                            << ", and there is no display (set DISPLAY; xvfb-run serves)\n";
        return 1;
    }
    StartupTimeline::mark("GL platform chosen");
    QSurfaceFormat::setDefaultFormat(VolumeRenderer::surfaceFormat());
    // No widget: the frames are drawn off-screen.
    QGuiApplication app(gl.argc(), gl.argv());
    StartupTimeline::mark("Qt application");
    FatalError::setHandler([](const QString& message) { printFatal(message); });

    QString error;
    const QStringList arguments = CommandLinePath::arguments(gl.argc(), gl.argv()).mid(1);
    const std::optional<Options> options = parse(arguments, &error);
    if (!options) {
        QTextStream(stderr) << "quenfar-cli render: " << error << '\n' << usage();
        return 2;
    }
    // Qt took options of its own out of the arguments: the early reading
    // may not be of the volume they ask for, and is dropped.
    if (early && early->arguments != arguments)
        early.reset();
    return render(*options, beforeMainMs, std::move(early));
}
