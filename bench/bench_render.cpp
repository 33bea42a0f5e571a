// Milliseconds per frame of the render view's passes at 800 × 600 on the
// built-in beetle with the default transfer functions and settings: every
// 3D method at 200 and 800 steps, every 2D method with and without
// empty-space skipping, and the 3D methods with early ray termination and
// empty-space skipping switched off one at a time. BM_VersusVtk renders
// four 3D methods at one sample per voxel at 800 × 600 and 1920 × 1080, the
// frames bench/vtk_raycast.py asks of VTK (bench/compare_vtk.sh runs both;
// QUENFAR_BENCH_TERMINATION=vtk stops our rays at VTK's opacity).
// BM_TableEdit sets a colour-table edit in maximum and average intensity
// against a full frame at 1920 × 1080. BM_FileVolume draws the 3D methods
// and the 2D projections of a .dat file named by QUENFAR_BENCH_VOLUME (a
// pattern volume of bench/make_pattern_volume.py, say) at 800 × 600, the 3D
// methods also at one sample per voxel.
//
// Needs a display with OpenGL (Xvfb + Mesa). Each benchmark draws into the
// same hidden view, so the beetle is read and inflated once; a frame is timed
// from the start of drawing until glFinish returns.

#include "CocoaOpenGLView.h"
#include "DocumentModel.h"
#include "LoadedVolume.h"
#include "RayCastingPass.h"
#include "RenderMethods.h"
#include "ResourceLocator.h"
#include "VolumeChoice.h"
#include "VolumeSource.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QResizeEvent>
#include <QSurfaceFormat>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>
#include <functional>
#include <memory>

namespace {

constexpr QSize kDefaultSize(800, 600);

struct Renderer {
    DocumentModel doc;
    CocoaOpenGLView view;
    Volume beetle;
    QString shownFile; // empty while the view shows the beetle

    Renderer()
        : beetle(VolumeSource::load(VolumeChoice::builtIn(0),
                                    ResourceLocator({QStringLiteral(QUENFAR_BUILD_DATADIR)}))
                     .volume)
    {
        view.redrawTimer()->stop();
        doc.settings().datasetPopUp = 0;
        view.setVolume(beetle);
        view.setDoc(&doc);
        view.resize(kDefaultSize);
        view.grabFramebuffer();
    }
};

// CPU time of the whole process, all threads, in milliseconds.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1.0e3 + double(t.tv_nsec) / 1.0e6;
}

// Made at the first benchmark, destroyed by main while the QApplication
// still exists.
std::unique_ptr<Renderer>& rendererSlot()
{
    static std::unique_ptr<Renderer> r;
    return r;
}

Renderer& renderer()
{
    if (!rendererSlot())
        rendererSlot() = std::make_unique<Renderer>();
    return *rendererSlot();
}

// The size of the colour buffer of the view's framebuffer, asked of the GL
// (grabFramebuffer reads at the widget's size whatever the buffer's is).
QSize framebufferSize(CocoaOpenGLView& view)
{
    if (!view.context())
        return {};
    view.makeCurrent();
    QOpenGLExtraFunctions& f = *view.context()->extraFunctions();
    f.glBindFramebuffer(GL_FRAMEBUFFER, view.defaultFramebufferObject());
    GLint type = GL_NONE;
    GLint name = 0;
    f.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    f.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    GLint w = 0;
    GLint h = 0;
    if (type == GL_TEXTURE) {
        f.glBindTexture(GL_TEXTURE_2D, GLuint(name));
        f.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        f.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        f.glBindTexture(GL_TEXTURE_2D, 0);
    } else if (type == GL_RENDERBUFFER) {
        f.glBindRenderbuffer(GL_RENDERBUFFER, GLuint(name));
        f.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
        f.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    }
    view.doneCurrent();
    return {w, h};
}

// Gives the hidden view a drawable of `size`; false when its framebuffer did
// not follow.
bool resizeView(QSize size)
{
    CocoaOpenGLView& view = renderer().view;
    if (view.size() != size) {
        const QSize old = view.size();
        view.resize(size);
        // A hidden widget gets its resize event only when shown, and that
        // event is where Qt makes the framebuffer anew; without it the
        // passes would draw into the old one, clipped to its size.
        QResizeEvent event(size, old);
        QCoreApplication::sendEvent(&view, &event);
    }
    return framebufferSize(view) == size * view.devicePixelRatio();
}

// 3D: `steps` samples per ray, or with `fixedSteps` false one sample every
// `steps` voxels.
bool configure(int mode, int method, float steps, int disabledShortcuts, bool fixedSteps = true,
               QSize size = kDefaultSize, bool fileVolume = false)
{
    Renderer& r = renderer();
    // Benchmarks run interleaved: the beetle's come back to the beetle.
    if (!fileVolume && !r.shownFile.isEmpty()) {
        r.view.setVolume(r.beetle);
        r.view.grabFramebuffer();
        r.shownFile.clear();
    }
    SettingsSet& s = r.doc.settings();
    const bool modeChanged = s.modusPopUp != mode;
    s.modusPopUp = mode;
    if (mode == 0) {
        s.method2DPopUp = method;
        s.steps2DSlider = steps;
    } else {
        s.method3DPopUp = method;
        s.stepsize3DButton = fixedSteps ? 1 : 0;
        (fixedSteps ? s.steps3DSlider : s.stepsize3DSlider) = steps;
    }
    r.view.setDisabledShortcuts(disabledShortcuts);
    // The colour table follows the mode, as the document rebuilds it.
    if (modeChanged)
        r.view.loadTransferFunction(nullptr);
    return resizeView(size);
}

// Shows the .dat file QUENFAR_BENCH_VOLUME names instead of the beetle,
// read once; false, with the reason in `state`, when it names none or the
// view cannot show it.
bool showFileVolume(benchmark::State& state)
{
    const QString path = qEnvironmentVariable("QUENFAR_BENCH_VOLUME");
    if (path.isEmpty()) {
        state.SkipWithError("QUENFAR_BENCH_VOLUME names no volume file");
        return false;
    }
    Renderer& r = renderer();
    if (r.shownFile == path)
        return true;
    try {
        r.view.setVolume(VolumeSource::load(VolumeChoice::file(path), ResourceLocator({})).volume);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return false;
    }
    r.view.grabFramebuffer(); // uploads it
    r.shownFile = path;
    return true;
}

// `edit`: each frame follows a colour-table upload, as an edit in the
// transfer-function editor makes one. `change`, when given: each frame
// follows a call of it instead (a step of a drag).
void timeFrames(benchmark::State& state, bool configured, bool edit = false,
                const std::function<void()>& change = {})
{
    Renderer& r = renderer();
    if (!r.view.isSetUp()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    if (!configured) {
        state.SkipWithError("the view's framebuffer did not take the size");
        return;
    }
    r.view.renderFrameSynchronously(); // warm-up: shader variants, caches
    // The first edit after a frame of anything else marches and keeps its
    // values; the timed edits are the ones after it, which recolour them.
    if (edit) {
        r.view.loadTransferFunction(nullptr);
        r.view.renderFrameSynchronously();
    }
    if (change) {
        change();
        r.view.renderFrameSynchronously();
    }
    double cpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        const double cpuBefore = processCpuMs();
        t.start();
        if (edit)
            r.view.loadTransferFunction(nullptr);
        if (change)
            change();
        r.view.renderFrameSynchronously();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1.0e9);
        cpuMs += processCpuMs() - cpuBefore;
    }
    // The work of a frame summed over all of llvmpipe's threads: much less
    // disturbed than the wall time by other load on the machine.
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

void BM_RayCasting(benchmark::State& state)
{
    const int method = int(state.range(0));
    const bool configured = configure(1, method, float(state.range(1)), 0);
    state.SetLabel(RenderMethods::kTitles3D[std::size_t(method)]);
    timeFrames(state, configured);
}

// range(1): 0 with empty-space skipping, 2 without.
void BM_Slice(benchmark::State& state)
{
    const int method = int(state.range(0));
    const int disabled = int(state.range(1));
    const bool configured = configure(0, method, 200, disabled);
    state.SetLabel(std::string(RenderMethods::kTitles2D[std::size_t(method)]) +
                   (disabled ? ", no skipping" : ""));
    timeFrames(state, configured);
}

// range(1): 0 both shortcuts, 1 no early termination, 2 no skipping, 3 neither.
void BM_Shortcuts(benchmark::State& state)
{
    const int method = int(state.range(0));
    const int disabled = int(state.range(1));
    const bool configured = configure(1, method, 200, disabled);
    static const char* const kNames[] = {"both", "no termination", "no skipping", "neither"};
    state.SetLabel(std::string(RenderMethods::kTitles3D[std::size_t(method)]) + ", " +
                   kNames[disabled]);
    timeFrames(state, configured);
}

// The frames of bench/vtk_raycast.py: range(0) the method (compositing,
// shaded compositing, maximum or average intensity), range(1) the size
// (0: 800 × 600, 1: 1920 × 1080); steps of one voxel, the default view and
// transfer function.
void BM_VersusVtk(benchmark::State& state)
{
    static const QSize kSizes[] = {{800, 600}, {1920, 1080}};
    const int method = int(state.range(0));
    const QSize size = kSizes[state.range(1)];
    // QUENFAR_BENCH_TERMINATION=vtk: rays stop where VTK's stop.
    const int shortcuts = qEnvironmentVariable("QUENFAR_BENCH_TERMINATION") == u"vtk"
                              ? RayCastingPass::kVtkTermination
                              : 0;
    const bool configured = configure(1, method, 1.0f, shortcuts, false, size);
    state.SetLabel(std::string(RenderMethods::kTitles3D[std::size_t(method)]) + ", " +
                   std::to_string(size.width()) + "x" + std::to_string(size.height()));
    timeFrames(state, configured);
}

// A colour-table edit against a full frame, at 1920 × 1080 and one sample
// per voxel: range(0) maximum or average intensity in 3D (2, 3) or in 2D
// (11, 12: 10 + the 2D method), range(1) 0 full frames, 1 edits (an upload
// of the table, then the frame, which recolours the values the last frame
// kept).
void BM_TableEdit(benchmark::State& state)
{
    const int code = int(state.range(0));
    const bool twoD = code >= 10;
    const int method = twoD ? code - 10 : code;
    const bool edit = state.range(1) != 0;
    const QSize size(1920, 1080);
    const bool configured = twoD ? configure(0, method, 200, 0, true, size)
                                 : configure(1, method, 1.0f, 0, false, size);
    const char* title = twoD ? RenderMethods::kTitles2D[std::size_t(method)]
                             : RenderMethods::kTitles3D[std::size_t(method)];
    state.SetLabel(std::string(twoD ? "2D " : "3D ") + title + (edit ? ", edit" : ", full frame"));
    timeFrames(state, configured, edit);
}

// A drag of the 2D window against full frames, at 1920 × 1080 and 200
// steps: range(0) the 2D method (0–3), range(1) 0 full frames under a fixed
// window, 1 a drag (each frame moves the window's level by one unit; the
// projections recolour the values the first step kept, the slice and
// compositing draw anew).
void BM_WindowDrag(benchmark::State& state)
{
    const int method = int(state.range(0));
    const bool drag = state.range(1) != 0;
    const bool configured = configure(0, method, 200, 0, true, QSize(1920, 1080));
    SettingsSet& s = renderer().doc.settings();
    s.window2DLow = 1000;
    s.window2DHigh = 3000;
    state.SetLabel(std::string("2D ") + RenderMethods::kTitles2D[std::size_t(method)] +
                   (drag ? ", window drag" : ", full frame"));
    float step = 0;
    timeFrames(state, configured, false, [&] {
        if (!drag)
            return;
        step = step >= 500 ? 0 : step + 1;
        s.window2DLow = 1000 + step;
        s.window2DHigh = 3000 + step;
    });
    // The other benchmarks draw without a window.
    s.window2DLow = 0;
    s.window2DHigh = 4095;
}

// The volume of QUENFAR_BENCH_VOLUME: range(0) a 3D method (0–4) at 200
// steps, 20 + a 3D method (20–24) at one sample per voxel, or 10 + a 2D
// method (11–13, the projections) at 200 samples along the axis.
void BM_FileVolume(benchmark::State& state)
{
    if (!showFileVolume(state))
        return;
    const int code = int(state.range(0));
    const bool twoD = code >= 10 && code < 20;
    const bool perVoxel = code >= 20;
    const int method = code % 10;
    const bool configured = perVoxel
                                ? configure(1, method, 1.0f, 0, false, kDefaultSize, true)
                                : configure(twoD ? 0 : 1, method, 200, 0, true, kDefaultSize, true);
    const char* title = twoD ? RenderMethods::kTitles2D[std::size_t(method)]
                             : RenderMethods::kTitles3D[std::size_t(method)];
    state.SetLabel(std::string(twoD ? "2D " : "3D ") + title +
                   (perVoxel ? ", one sample per voxel" : ""));
    timeFrames(state, configured);
}

} // namespace

// Each iteration is one frame; repetitions and aggregates come from the
// command line (see bench/README.md).
BENCHMARK(BM_RayCasting)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {200, 800}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Slice)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Shortcuts)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2, 3}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_VersusVtk)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"method", "size"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_TableEdit)
    ->ArgsProduct({{2, 3, 11, 12}, {0, 1}})
    ->ArgNames({"method", "edit"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_WindowDrag)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"method", "drag"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_FileVolume)
    ->ArgsProduct({{0, 1, 2, 3, 4, 11, 12, 13, 20, 21, 22, 23, 24}})
    ->ArgNames({"method"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(CocoaOpenGLView::pixelFormat());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rendererSlot().reset();
    return 0;
}
