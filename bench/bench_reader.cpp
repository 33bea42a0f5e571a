// What the reader process costs a good file: the load of one volume through
// ReaderProcess (start the reader, ITK's reading there, the hand-over in
// shared memory, Volume::fromBlock here) against the same load in this
// process (VolumeImporter::read, Volume::fromBlock), for the files of
// make_format_volumes.py:
//
//     bench_reader DATADIR [benchmark flags]      times both, interleaved
//     bench_reader DATADIR --memory FORMAT MODE   one load (MODE: inprocess
//                                                 or process), then the
//                                                 peak resident memory of
//                                                 this process and of the
//                                                 reader, in KiB
//
// The memory is measured in a fresh process a load (reader_cost.py runs
// them), since a process's peak only grows.

#include "ImportedVolume.h"
#include "ReaderProcess.h"
#include "Volume.h"
#include "VolumeImporter.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>

namespace {

struct Format {
    const char* name;
    const char* path; // in the data folder
};
const Format kFormats[] = {
    {"nrrd-raw", "volume.nrrd"},
    {"nrrd-gzip", "volume-gzip.nrrd"},
    {"nifti-gz", "volume.nii.gz"},
    {"dicom-series", "dicom"},
};

Volume load(const QString& path, bool inProcess)
{
    const ImportedVolume imported =
        inProcess ? VolumeImporter::read(path) : ReaderProcess::read(path);
    return imported.volume();
}

long peakKiB(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

int measureMemory(const std::string& dataDir, const char* format, const char* mode)
{
    for (const Format& f : kFormats)
        if (!std::strcmp(f.name, format)) {
            const Volume volume = load(QString::fromStdString(dataDir + "/" + f.path),
                                       !std::strcmp(mode, "inprocess"));
            std::printf("%s %s self %ld children %ld voxels %llu\n", format, mode,
                        peakKiB(RUSAGE_SELF), peakKiB(RUSAGE_CHILDREN),
                        static_cast<unsigned long long>(volume.voxelCount()));
            return 0;
        }
    std::fprintf(stderr, "bench_reader: no format %s\n", format);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_reader DATADIR [--memory FORMAT MODE | flags]\n");
        return 2;
    }
    const std::string dataDir = argv[1];
    if (argc == 5 && !std::strcmp(argv[2], "--memory"))
        return measureMemory(dataDir, argv[3], argv[4]);
    for (const Format& f : kFormats) {
        const QString path = QString::fromStdString(dataDir + "/" + f.path);
        // Both ways give the same volume, or the comparison means nothing.
        if (VolumeImporter::read(path).block() != ReaderProcess::read(path).block()) {
            std::fprintf(stderr, "bench_reader: %s differs through the reader\n", f.name);
            return 1;
        }
        for (const bool inProcess : {true, false})
            benchmark::RegisterBenchmark(
                (std::string(inProcess ? "inprocess/" : "process/") + f.name).c_str(),
                [path, inProcess](benchmark::State& state) {
                    for (auto _ : state)
                        benchmark::DoNotOptimize(load(path, inProcess).voxelCount());
                })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MeasureProcessCPUTime();
    }
    argv[1] = argv[0];
    int count = argc - 1;
    benchmark::Initialize(&count, argv + 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
