// quenfar-datagen OUTDIR: writes the two built-in volumes,
// "stagbeetle277x277x164.dat.bz2" and "XMasTree.dat.bz2", into OUTDIR.
// The output is the same, byte for byte, on every run.

#include "BeetleGenerator.h"
#include "TreeGenerator.h"
#include "VolumeWriter.h"

#include <exception>
#include <filesystem>
#include <future>
#include <iostream>

namespace {

template <typename Generator> void writeVolume(const std::filesystem::path& path)
{
    const DensityVolume volume = Generator().generate();
    const auto data = VolumeWriter::serialize(
        static_cast<std::uint16_t>(volume.nx()), static_cast<std::uint16_t>(volume.ny()),
        static_cast<std::uint16_t>(volume.nz()), volume.quantized());
    VolumeWriter::writeAtomically(path, VolumeWriter::compress(data));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: quenfar-datagen OUTDIR\n";
        return 1;
    }
    try {
        const std::filesystem::path outDir(argv[1]);
        std::filesystem::create_directories(outDir);
        // The two volumes share nothing, so each gets its own thread; the
        // bytes do not depend on the scheduling. get() rethrows a failure, and
        // a pending future waits for its thread before it is destroyed.
        auto beetle = std::async(std::launch::async, writeVolume<BeetleGenerator>,
                                 outDir / "stagbeetle277x277x164.dat.bz2");
        auto tree =
            std::async(std::launch::async, writeVolume<TreeGenerator>, outDir / "XMasTree.dat.bz2");
        beetle.get();
        tree.get();
    } catch (const std::exception& error) {
        std::cerr << "quenfar-datagen: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
