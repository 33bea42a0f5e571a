// Milliseconds per frame of the render view's passes at 800 × 600 on the
// built-in beetle with the default transfer functions and settings: every
// 3D method at 200 and 800 steps, every 2D method with and without
// empty-space skipping, and the 3D methods with early ray termination and
// empty-space skipping switched off one at a time.
//
// Needs a display with OpenGL (Xvfb + Mesa). Each benchmark draws into the
// same hidden view, so the beetle is read and inflated once; a frame is timed
// from the start of drawing until glFinish returns.

#include "CocoaOpenGLView.h"
#include "DocumentModel.h"
#include "RayCastingPass.h"
#include "RenderMethods.h"
#include "ResourceLocator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSurfaceFormat>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

struct Renderer {
    DocumentModel doc;
    CocoaOpenGLView view;

    Renderer()
    {
        view.redrawTimer()->stop();
        view.setResourceLocator(ResourceLocator({QStringLiteral(QUENFAR_BUILD_DATADIR)}));
        doc.settings().datasetPopUp = 0;
        view.setDoc(&doc);
        view.resize(800, 600);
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

void configure(int mode, int method, float steps, int disabledShortcuts)
{
    Renderer& r = renderer();
    SettingsSet& s = r.doc.settings();
    const bool modeChanged = s.modusPopUp != mode;
    s.modusPopUp = mode;
    if (mode == 0) {
        s.method2DPopUp = method;
        s.steps2DSlider = steps;
    } else {
        s.method3DPopUp = method;
        s.steps3DSlider = steps;
        s.stepsize3DButton = 1;
    }
    r.view.setDisabledShortcuts(disabledShortcuts);
    // The colour table follows the mode, as the document rebuilds it.
    if (modeChanged)
        r.view.loadTransferFunction(nullptr);
}

void timeFrames(benchmark::State& state)
{
    Renderer& r = renderer();
    if (!r.view.isSetUp()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    r.view.renderFrameSynchronously(); // warm-up: shader variants, caches
    double cpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        const double cpuBefore = processCpuMs();
        t.start();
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
    configure(1, method, float(state.range(1)), 0);
    state.SetLabel(RenderMethods::kTitles3D[std::size_t(method)]);
    timeFrames(state);
}

// range(1): 0 with empty-space skipping, 2 without.
void BM_Slice(benchmark::State& state)
{
    const int method = int(state.range(0));
    const int disabled = int(state.range(1));
    configure(0, method, 200, disabled);
    state.SetLabel(std::string(RenderMethods::kTitles2D[std::size_t(method)]) +
                   (disabled ? ", no skipping" : ""));
    timeFrames(state);
}

// range(1): 0 both shortcuts, 1 no early termination, 2 no skipping, 3 neither.
void BM_Shortcuts(benchmark::State& state)
{
    const int method = int(state.range(0));
    const int disabled = int(state.range(1));
    configure(1, method, 200, disabled);
    static const char* const kNames[] = {"both", "no termination", "no skipping", "neither"};
    state.SetLabel(std::string(RenderMethods::kTitles3D[std::size_t(method)]) + ", " +
                   kNames[disabled]);
    timeFrames(state);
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
