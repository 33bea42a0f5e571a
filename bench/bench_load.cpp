// The CPU side of loading the built-in beetle: inflation against a bare
// one-call libbz2 decompression (the floor), the whole load path against the
// same floor, and the statistics sweep against the column-by-column order.

#include "Bzip2.h"
#include "Volume.h"
#include "VolumeSource.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <QByteArray>
#include <QFile>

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

void BM_BareLibbz2(benchmark::State& state)
{
    const QByteArray& in = compressedBeetle();
    QByteArray out(inflatedBeetle().size(), '\0');
    for (auto _ : state) {
        unsigned int size = static_cast<unsigned int>(out.size());
        const int rc = BZ2_bzBuffToBuffDecompress(out.data(), &size, const_cast<char*>(in.constData()),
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

void BM_LoadPath(benchmark::State& state)
{
    for (auto _ : state) {
        Volume v = Volume::fromBlock(VolumeSource::readFile(kBeetle));
        benchmark::DoNotOptimize(v.statistics().maxsum);
    }
    state.SetBytesProcessed(state.iterations() * inflatedBeetle().size());
}

template <float (*Sweep)(std::uint16_t, std::uint16_t, std::uint16_t, const unsigned char*)>
void BM_Maxsum(benchmark::State& state)
{
    const Volume v = Volume::fromBlock(inflatedBeetle());
    for (auto _ : state)
        benchmark::DoNotOptimize(Sweep(v.x(), v.y(), v.z(), v.voxelBytes()));
    // Inverted rate: seconds per voxel, printed with an SI prefix (n = ns).
    state.counters["per_voxel"] = benchmark::Counter(
        double(v.voxelCount()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_BareLibbz2)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Bunzip2)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_LoadPath)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Maxsum<&VolumeStatistics::maxsumSequential>)->Name("BM_MaxsumSequential")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Maxsum<&VolumeStatistics::maxsumColumnOrder>)->Name("BM_MaxsumColumnOrder")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
