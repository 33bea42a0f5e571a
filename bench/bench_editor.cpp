// The cost of the intensity histogram in the transfer-function editor: one
// whole paint of an editor (gradient, histogram, points) with and without
// it, and the aggregation to columns that runs once per load or size change.

#include "IntensityHistogram.h"
#include "TransferFunctionView.h"
#include "Volume.h"
#include "VolumeSource.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

const QString kBeetle = QStringLiteral(QUENFAR_BUILD_DATADIR "/stagbeetle277x277x164.dat.bz2");

std::shared_ptr<const IntensityHistogram> beetleHistogram()
{
    static const std::shared_ptr<const IntensityHistogram> histogram =
        Volume::fromBlock(VolumeSource::readFile(kBeetle)).sharedHistogram();
    return histogram;
}

// One paint of the editor into an image of its size: what the panel does on
// every update.
void BM_EditorPaint(benchmark::State& state)
{
    TransferFunctionView editor;
    if (state.range(0))
        editor.setHistogram(beetleHistogram());
    QImage target(editor.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        editor.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// Handing the editor a histogram: the bins summed into its columns.
void BM_EditorSetHistogram(benchmark::State& state)
{
    TransferFunctionView editor;
    const auto histogram = beetleHistogram();
    // A copy that is a different object each time, so the editor cannot
    // keep its columns.
    const auto other = std::make_shared<const IntensityHistogram>(*histogram);
    bool flip = false;
    for (auto _ : state) {
        editor.setHistogram((flip = !flip) ? histogram : other);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_EditorPaint)->ArgName("histogram")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorSetHistogram)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    beetleHistogram();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
