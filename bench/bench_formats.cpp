// The load of one volume in each format read through ITK, against two
// references: the reading of that format's bytes alone (every file of a
// DICOM series; for gzip, inflating the payload with zlib) and the load of
// the same volume from .dat. Two parts of the load are timed on their own:
// ITK's reader alone, into an image of the type the importer asks for, and
// Volume::fromBlock on a block in memory (validation, statistics and
// histogram, which every format pays). The files come from
// make_format_volumes.py:
//
//     bench_formats DATADIR [benchmark flags]
//
// Before any timing every file is read once (the page cache is then warm)
// and each format's voxels are checked against the .dat: ITK's result bit
// for bit, the baseline's bytes as the tail of its file or of its inflated
// stream.

#include "ImportedVolume.h"
#include "Volume.h"
#include "VolumeImporter.h"
#include "VolumeSource.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageSeriesReader.h>
#include <itkMetaImageIO.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_formats: %s\n", what.c_str());
    std::exit(1);
}

// A file's bytes in a buffer of its own, as a reader that knows nothing of
// the format would hold them: one allocation, uninitialised, and read(2).
struct Bytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
};

Bytes readWhole(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open " + path);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        fail("cannot stat " + path);
    Bytes bytes{std::unique_ptr<char[]>(new char[std::size_t(st.st_size)]),
                std::size_t(st.st_size)};
    std::size_t done = 0;
    while (done < bytes.size) {
        const ssize_t n = ::read(fd, bytes.data.get() + done, bytes.size - done);
        if (n <= 0)
            fail("cannot read " + path);
        done += std::size_t(n);
    }
    ::close(fd);
    return bytes;
}

// Inflates one gzip stream (zlib's own gzip wrapper) into a new buffer of
// the length known beforehand, in one inflate call.
Bytes inflateGzip(const char* in, std::size_t inSize, std::size_t outSize)
{
    Bytes out{std::unique_ptr<char[]>(new char[outSize]), outSize};
    z_stream s{};
    if (inflateInit2(&s, 15 + 16) != Z_OK)
        fail("inflateInit2 failed");
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    s.avail_in = uInt(inSize);
    s.next_out = reinterpret_cast<Bytef*>(out.data.get());
    s.avail_out = uInt(outSize);
    const int rc = inflate(&s, Z_FINISH);
    inflateEnd(&s);
    if (rc != Z_STREAM_END || s.avail_out != 0)
        fail("the gzip stream does not inflate to the expected length");
    return out;
}

// Where a NRRD file's data starts: after the blank line ending its header.
std::size_t nrrdDataOffset(const Bytes& file)
{
    const char* end = static_cast<const char*>(
        memmem(file.data.get(), std::min<std::size_t>(file.size, 65536), "\n\n", 2));
    if (!end)
        fail("no end of a NRRD header");
    return std::size_t(end - file.data.get()) + 2;
}

enum class Baseline {
    Read,          // the file as it is
    NrrdGzip,      // the file, then the gzip stream after its header
    GzipFile,      // the file, then the whole of it as one gzip stream
    ReadEverySlice // every file of the folder
};

struct Format {
    std::string name;
    std::string path; // in the data folder
    Baseline baseline;
    std::vector<std::string> files; // what the baseline reads
    std::size_t inflatedSize = 0;   // of the gzip stream
};

std::string dataDir;
QByteArray datBlock; // the volume as the .dat loader gives it

std::vector<Format>& formats()
{
    static std::vector<Format> all = {
        {"nrrd-raw", "volume.nrrd", Baseline::Read, {}},
        {"nrrd-gzip", "volume-gzip.nrrd", Baseline::NrrdGzip, {}},
        {"nifti-gz", "volume.nii.gz", Baseline::GzipFile, {}},
        {"metaimage", "volume.mha", Baseline::Read, {}},
        {"dicom-series", "dicom", Baseline::ReadEverySlice, {}},
    };
    return all;
}

QString qPath(const std::string& name)
{
    return QString::fromStdString(dataDir + "/" + name);
}

// The baseline: the format's bytes in memory, inflated where they are
// compressed. Returns the bytes whose tail must be the voxels (of the last
// file, for a series).
std::vector<Bytes> baselineLoad(const Format& f)
{
    std::vector<Bytes> held;
    held.reserve(f.files.size() + 1);
    for (const std::string& file : f.files)
        held.push_back(readWhole(file));
    if (f.baseline == Baseline::NrrdGzip) {
        const std::size_t offset = nrrdDataOffset(held.front());
        held.push_back(inflateGzip(held.front().data.get() + offset, held.front().size - offset,
                                   f.inflatedSize));
    } else if (f.baseline == Baseline::GzipFile) {
        held.push_back(inflateGzip(held.front().data.get(), held.front().size, f.inflatedSize));
    }
    return held;
}

// The length a gzip stream inflates to, from its trailer (modulo 2³², which
// the formats here stay far below).
std::size_t gzipLength(const char* in, std::size_t size)
{
    if (size < 18)
        fail("a gzip stream too short");
    const auto* t = reinterpret_cast<const unsigned char*>(in + size - 4);
    return std::size_t(t[0]) | std::size_t(t[1]) << 8 | std::size_t(t[2]) << 16 |
           std::size_t(t[3]) << 24;
}

bool endsWith(const Bytes& b, const char* tail, std::size_t n)
{
    return b.size >= n && std::memcmp(b.data.get() + b.size - n, tail, n) == 0;
}

// Reads every file once and fails unless each format holds the .dat's
// voxels, through ITK and through the baseline alike.
void prepare()
{
    datBlock = VolumeSource::readFile(qPath("volume.dat"));
    Volume::fromBlock(datBlock); // throws unless it is a volume
    if (VolumeSource::readFile(qPath("volume.dat.bz2")) != datBlock)
        fail("volume.dat.bz2 does not inflate to volume.dat");
    const char* voxels = datBlock.constData() + Volume::kHeaderSize;
    const std::size_t voxelBytes = std::size_t(datBlock.size() - Volume::kHeaderSize);
    for (Format& f : formats()) {
        if (f.baseline == Baseline::ReadEverySlice) {
            const QDir folder(qPath(f.path));
            for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
                f.files.push_back(folder.filePath(name).toStdString());
        } else {
            f.files = {dataDir + "/" + f.path};
        }
        if (f.baseline == Baseline::NrrdGzip) {
            const Bytes file = readWhole(f.files.front());
            const std::size_t offset = nrrdDataOffset(file);
            f.inflatedSize = gzipLength(file.data.get() + offset, file.size - offset);
        } else if (f.baseline == Baseline::GzipFile) {
            const Bytes file = readWhole(f.files.front());
            f.inflatedSize = gzipLength(file.data.get(), file.size);
        }

        const std::vector<Bytes> held = baselineLoad(f);
        bool same = true;
        if (f.baseline == Baseline::ReadEverySlice) {
            // pydicom writes the pixel data last: each file ends with its slice.
            const std::size_t slice = voxelBytes / f.files.size();
            for (std::size_t k = 0; k < held.size() && same; ++k)
                same = endsWith(held[k], voxels + k * slice, slice);
            same = same && slice * f.files.size() == voxelBytes;
        } else {
            same = endsWith(held.back(), voxels, voxelBytes);
        }
        if (!same)
            fail(f.name + ": the baseline's bytes are not the volume's voxels");

        const QByteArray ours = VolumeImporter::read(qPath(f.path)).block();
        if (ours != datBlock)
            fail(f.name + ": ITK's volume differs from volume.dat");
        std::fprintf(stderr, "%-13s %3zu file(s), same voxels as volume.dat\n", f.name.c_str(),
                     f.files.size());
    }
}

void BM_Ours(benchmark::State& state, const Format* f)
{
    const QString path = qPath(f->path);
    for (auto _ : state) {
        const Volume v = VolumeImporter::read(path).volume();
        benchmark::DoNotOptimize(v.statistics().maxsum);
    }
}

void BM_Baseline(benchmark::State& state, const Format* f)
{
    for (auto _ : state) {
        std::vector<Bytes> held = baselineLoad(*f);
        benchmark::DoNotOptimize(held.back().data.get());
    }
}

// ITK's reader alone, as the importer drives it: the format's ImageIO, 16-bit
// pixels (doubles for DICOM, which the importer reads so that each slice's
// rescale applies), the series in the order of its file names, which is
// the order of slice positions here.
void BM_ItkAlone(benchmark::State& state, const Format* f)
{
    using Image = itk::Image<std::uint16_t, 3>;
    for (auto _ : state) {
        if (f->baseline == Baseline::ReadEverySlice) {
            auto reader = itk::ImageSeriesReader<itk::Image<double, 3>>::New();
            reader->SetImageIO(itk::GDCMImageIO::New());
            reader->SetFileNames(f->files);
            reader->Update();
            benchmark::DoNotOptimize(reader->GetOutput()->GetBufferPointer());
            continue;
        }
        auto reader = itk::ImageFileReader<Image>::New();
        if (f->baseline == Baseline::GzipFile)
            reader->SetImageIO(itk::NiftiImageIO::New());
        else if (f->path.find(".mha") != std::string::npos)
            reader->SetImageIO(itk::MetaImageIO::New());
        else
            reader->SetImageIO(itk::NrrdImageIO::New());
        reader->SetFileName(f->files.front());
        reader->Update();
        benchmark::DoNotOptimize(reader->GetOutput()->GetBufferPointer());
    }
}

void BM_FromBlock(benchmark::State& state)
{
    for (auto _ : state) {
        const Volume v = Volume::fromBlock(datBlock);
        benchmark::DoNotOptimize(v.statistics().maxsum);
    }
}

void BM_Dat(benchmark::State& state, const char* name)
{
    const QString path = qPath(name);
    for (auto _ : state) {
        const Volume v = Volume::fromBlock(VolumeSource::readFile(path));
        benchmark::DoNotOptimize(v.statistics().maxsum);
    }
}

double minimum(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Wall time decides the iterations; the CPU time is the whole process's, so
// that any thread ITK starts counts.
void configure(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->ComputeStatistics("min", minimum);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_formats DATADIR [benchmark flags]\n"
                             "(DATADIR from bench/make_format_volumes.py)\n");
        return 2;
    }
    dataDir = argv[1];
    try {
        prepare();
    } catch (const std::exception& e) {
        fail(std::string("preparing: ") + e.what());
    }
    for (const Format& f : formats()) {
        configure(benchmark::RegisterBenchmark(("ours/" + f.name).c_str(), BM_Ours, &f));
        configure(benchmark::RegisterBenchmark(("baseline/" + f.name).c_str(), BM_Baseline, &f));
        configure(benchmark::RegisterBenchmark(("itk-alone/" + f.name).c_str(), BM_ItkAlone, &f));
    }
    configure(benchmark::RegisterBenchmark("dat/fromBlock", BM_FromBlock));
    configure(benchmark::RegisterBenchmark("dat/plain", BM_Dat, "volume.dat"));
    configure(benchmark::RegisterBenchmark("dat/bz2", BM_Dat, "volume.dat.bz2"));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
