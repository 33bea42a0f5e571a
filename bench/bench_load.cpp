// The CPU side of loading the built-in beetle: inflation against a bare
// one-call libbz2 decompression (the floor), the whole load path against the
// same floor, and the statistics sweep (with and without the histogram it
// counts) against the column-by-column order.

#include "Bzip2.h"
#include "IntensityHistogram.h"
#include "Volume.h"
#include "VolumeSource.h"

#include <QByteArray>
#include <QFile>
#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <cstdio>
#include <cstdlib>

namespace {

const QString kBeetle = QStringLiteral(QUENFAR_BUILD_DATADIR "/stagbeetle277x277x164.dat.bz2");

const QByteArray& compressedBeetle()
{
    static const QByteArray bytes = [] {
        QFile f(kBeetle);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(kBeetle));
            std::exit(1);
        }
        return f.readAll();
    }();
    return bytes;
}

const QByteArray& inflatedBeetle()
{
    static const QByteArray bytes = bunzip2(compressedBeetle());
    return bytes;
}

// The beetle with every zero voxel made 1: no run of air left to skip, the
// sweep's worst case.
const QByteArray& airlessBeetle()
{
    static const QByteArray bytes = [] {
        QByteArray b = inflatedBeetle();
        auto* voxels = reinterpret_cast<unsigned char*>(b.data()) + Volume::kHeaderSize;
        for (qsizetype i = 0; i + 1 < b.size() - Volume::kHeaderSize; i += 2)
            if (voxels[i] == 0 && voxels[i + 1] == 0)
                voxels[i] = 1;
        return b;
    }();
    return bytes;
}

// The floor's output buffer, allocated once for all runs.
QByteArray& floorOutput()
{
    static QByteArray out(inflatedBeetle().size(), '\0');
    return out;
}

void BM_BareLibbz2(benchmark::State& state)
{
    const QByteArray& in = compressedBeetle();
    QByteArray& out = floorOutput();
    for (auto _ : state) {
        unsigned int size = static_cast<unsigned int>(out.size());
        const int rc =
            BZ2_bzBuffToBuffDecompress(out.data(), &size, const_cast<char*>(in.constData()),
                                       static_cast<unsigned int>(in.size()), 0, 0);
        if (rc != BZ_OK)
            state.SkipWithError("BZ2_bzBuffToBuffDecompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * out.size());
}

void BM_Bunzip2(benchmark::State& state)
{
    const QByteArray& in = compressedBeetle();
    for (auto _ : state) {
        QByteArray out = bunzip2(in);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * inflatedBeetle().size());
}

// The chunked inflation alone, as bunzip2 was before its blocks were
// inflated on every core, and as it still inflates what does not split.
void BM_Bunzip2Sequential(benchmark::State& state)
{
    const QByteArray& in = compressedBeetle();
    for (auto _ : state) {
        QByteArray out = bunzip2Sequential(in);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * inflatedBeetle().size());
}

void BM_LoadPath(benchmark::State& state)
{
    for (auto _ : state) {
        Volume v = Volume::fromBlock(VolumeSource::readFile(kBeetle));
        benchmark::DoNotOptimize(v.statistics().maxsum);
    }
    state.SetBytesProcessed(state.iterations() * inflatedBeetle().size());
}

enum class Sweep { Sequential, SequentialWithHistogram, ColumnOrder };

float sweep(Sweep kind, const Volume& v, IntensityHistogram& histogram)
{
    switch (kind) {
    case Sweep::Sequential:
        return VolumeStatistics::maxsumSequential(v.x(), v.y(), v.z(), v.voxelBytes());
    case Sweep::SequentialWithHistogram:
        return VolumeStatistics::maxsumSequential(v.x(), v.y(), v.z(), v.voxelBytes(), &histogram);
    case Sweep::ColumnOrder:
        return VolumeStatistics::maxsumColumnOrder(v.x(), v.y(), v.z(), v.voxelBytes());
    }
    return 0.0f;
}

// Argument 0: the sweep; argument 1: 0 for the beetle, 1 for the beetle
// without air.
void BM_Maxsum(benchmark::State& state)
{
    const auto kind = static_cast<Sweep>(state.range(0));
    const Volume v = Volume::fromBlock(state.range(1) ? airlessBeetle() : inflatedBeetle());
    IntensityHistogram histogram;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sweep(kind, v, histogram));
        benchmark::DoNotOptimize(histogram);
    }
    // Inverted rate: seconds per voxel, printed with an SI prefix (n = ns).
    state.counters["per_voxel"] =
        benchmark::Counter(double(v.voxelCount()), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void sweeps(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"sweep", "airless"});
    for (int airless : {0, 1})
        for (Sweep kind : {Sweep::Sequential, Sweep::SequentialWithHistogram, Sweep::ColumnOrder})
            b->Args({int(kind), airless});
}

} // namespace

// No fixed minimum time: --benchmark_min_time decides, so that a run under
// callgrind with a tiny minimum does exactly one iteration.
BENCHMARK(BM_BareLibbz2)->Unit(benchmark::kMillisecond);
// bunzip2 and the load inflate on threads of their own: wall time decides
// the iterations, and the CPU time is the whole process's.
BENCHMARK(BM_Bunzip2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Bunzip2Sequential)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPath)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Maxsum)->Apply(sweeps)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The reference copies are made before any benchmark starts: neither
    // their one-time inflation nor the floor's buffer is then part of the
    // first benchmark that uses them (which an instruction count of that
    // benchmark would include).
    floorOutput();
    airlessBeetle();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
