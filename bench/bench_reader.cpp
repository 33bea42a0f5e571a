// What the reader process costs a good file: the load of one volume through
// ReaderProcess (start the reader, ITK's reading there, the hand-over in
// shared memory, Volume::fromBlock here) against the same load in this
// process (VolumeImporter::read, Volume::fromBlock), for the files of
// make_format_volumes.py:
//
//     bench_reader DATADIR [benchmark flags]      times the three, interleaved:
//                                                 in process, through a
//                                                 reader started for the
//                                                 read (the command line),
//                                                 through the waiting one
//                                                 (the application)
//     bench_reader DATADIR --once FORMAT MODE WARMDIR
//                                                 one load in this fresh
//                                                 process (MODE: inprocess,
//                                                 process or spare) after a
//                                                 small one from WARMDIR:
//                                                 its time, the peak
//                                                 resident memory of this
//                                                 process and of the reader
//
// Repeated loads in one process find the memory of the last one warm in
// the allocator, which a user's first read of a session does not, and a
// process's peak memory only grows: reader_cost.py runs --once in fresh
// processes, interleaved, for both.

#include "ImportedVolume.h"
#include "ReaderProcess.h"
#include "Volume.h"
#include "VolumeImporter.h"

#include <QElapsedTimer>
#include <QString>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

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

// One load in a fresh process, as a user's first read of a session is: the
// code already warm (a small volume of the format read first, from
// `warmDir`), the memory not. Prints its time and the peaks.
int loadOnce(const std::string& dataDir, const std::string& warmDir, const char* format,
             const char* mode)
{
    const bool inProcess = !std::strcmp(mode, "inprocess");
    for (const Format& f : kFormats) {
        if (std::strcmp(f.name, format) != 0)
            continue;
        if (!std::strcmp(mode, "spare"))
            ReaderProcess::keepSpare(true);
        load(QString::fromStdString(warmDir + "/" + f.path), inProcess);
        // The reader that the warming read took is followed by another.
        usleep(300000);
        QElapsedTimer clock;
        clock.start();
        const Volume volume = load(QString::fromStdString(dataDir + "/" + f.path), inProcess);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        std::printf("%s %s ms %.2f self %ld children %ld voxels %llu\n", format, mode, ms,
                    peakKiB(RUSAGE_SELF), peakKiB(RUSAGE_CHILDREN),
                    static_cast<unsigned long long>(volume.voxelCount()));
        ReaderProcess::keepSpare(false);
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
    if (argc == 6 && !std::strcmp(argv[2], "--once"))
        return loadOnce(dataDir, argv[5], argv[3], argv[4]);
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
        // As the application reads: a reader waits, started, for each read
        // (reads a user makes are seconds apart; the pause, untimed, lets
        // the next one start).
        benchmark::RegisterBenchmark((std::string("spare/") + f.name).c_str(),
                                     [path](benchmark::State& state) {
                                         ReaderProcess::keepSpare(true);
                                         for (auto _ : state) {
                                             state.PauseTiming();
                                             usleep(300000);
                                             state.ResumeTiming();
                                             benchmark::DoNotOptimize(
                                                 load(path, false).voxelCount());
                                         }
                                         ReaderProcess::keepSpare(false);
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
