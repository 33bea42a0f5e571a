// OME-Zarr reading and writing (src/import/zarr), timed as a user meets
// them: a plain program, since one read of a 1024³ store is no loop of
// equal iterations. Prints wall and CPU time (every thread's, from
// getrusage) in milliseconds.
//
//   bench_zarr read STORE [LEVEL]         one level, time point 0, the data's range
//   bench_zarr write IN.dat[.bz2] OUT.ome.zarr [CHUNK]   read the volume, write the pyramid
//
// See README.md, "OME-Zarr".

#include "Volume.h"
#include "VolumeSource.h"
#include "ZarrError.h"
#include "ZarrImage.h"
#include "ZarrLevelReader.h"
#include "ZarrPyramidWriter.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
}

class Timing {
public:
    Timing() : cpu_(cpuMs()) { wall_.start(); }
    void print(const char* what) const
    {
        std::printf("%s: wall_ms %.0f cpu_ms %.0f\n", what, double(wall_.nsecsElapsed()) / 1e6,
                    cpuMs() - cpu_);
    }

private:
    QElapsedTimer wall_;
    double cpu_;
};

int read(const QString& path, int level)
{
    const Timing timing;
    const ZarrImage image = ZarrImage::open(path);
    const ZarrLevelVolume volume = ZarrLevelReader::read(image, level, 0, std::nullopt);
    timing.print("read");
    std::printf("%s, %lld bytes, %s\n", qPrintable(image.levelText(level)),
                static_cast<long long>(volume.block.size()), qPrintable(volume.mapping.text()));
    return 0;
}

int write(const QString& in, const QString& out, int chunk)
{
    const Timing whole;
    const Volume volume = VolumeSource::volumeOf(VolumeSource::readFile(in));
    whole.print("read .dat");
    const Timing writing;
    const ZarrPyramidWriter::Source source{volume.voxelBytes(),
                                           {volume.x(), volume.y(), volume.z()},
                                           {1.0, 1.0, 1.0},
                                           {0.0, 0.0, 0.0},
                                           {}};
    ZarrPyramidWriter::write(source, out, {chunk, ZarrCodec::Writing::BloscZstd}, {});
    writing.print("write pyramid");
    whole.print("convert");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
        if (mode == QLatin1String("read") && argc >= 3)
            return read(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atoi(argv[3]) : 0);
        if (mode == QLatin1String("write") && argc >= 4)
            return write(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         argc > 4 ? std::atoi(argv[4]) : 64);
    } catch (const VolumeFormatError& error) {
        std::fprintf(stderr, "%s: %s\n", error.what(), qPrintable(error.detail()));
        return 1;
    }
    std::fprintf(
        stderr, "usage: bench_zarr read STORE [LEVEL] | write IN.dat[.bz2] OUT.ome.zarr [CHUNK]\n");
    return 2;
}
