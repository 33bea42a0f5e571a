/*
 * Turns one volume into the viewer's .dat format or an OME-Zarr store, whichever the output path
 * asks for. The arguments are checked in full before any volume is read. Reading, validation
 * through Volume and the writing of a store run inside one VolumeFailure::report callback, which
 * passes its results out through locals of run captured by reference. A .dat file is written only
 * after that callback has succeeded, from the bytes it left behind.
 */
#include "ConvertCommand.h"

#include "Bzip2.h"
#include "ImportFormats.h"
#include "ImportedVolume.h"
#include "ReaderProcess.h"
#include "SafeFileWriter.h"
#include "Volume.h"
#include "VolumeFailure.h"
#include "VolumeSource.h"
#include "WindowOption.h"
#include "ZarrConversion.h"
#include "ZarrError.h"

#include <QTextStream>
#include <array>
#include <optional>

namespace {

struct Options {
    QString in;
    QString out;
    std::optional<std::pair<double, double>> window;
    ZarrPyramidWriter::Options zarr;
};

// args comes by value, so takeOptions can work on the list without touching the caller's. It must
// run before the loop, which refuses the store's options like any other "--" argument it doesn't
// know.
std::optional<Options> parse(QStringList args)
{
    Options o;
    bool zarrOptions = false;
    if (!ZarrConversion::takeOptions(args, &o.zarr, &zarrOptions))
        return std::nullopt;
    QStringList paths;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // A repeated --window, or one with no value after it, fails this test and ends in the
        // refusal below.
        if (args[i] == QLatin1String(WindowOption::kName) && i + 1 < args.size() && !o.window) {
            o.window = WindowOption::parse(args[++i]);
            if (!o.window)
                return std::nullopt;
        } else if (!args[i].startsWith(QStringLiteral("--"))) {
            paths << args[i];
        } else {
            return std::nullopt;
        }
    }
    if (paths.size() != 2)
        return std::nullopt;
    const bool zarr = ZarrConversion::isTarget(paths[1]);
    // Store options with a .dat output are refused, not ignored: "in.dat out.dat --chunk 64" is a
    // usage error.
    if (!(VolumeSource::isDatPath(paths[1]) || zarr) || (zarrOptions && !zarr))
        return std::nullopt;
    o.in = paths[0];
    o.out = paths[1];
    return o;
}

} // namespace

int ConvertCommand::run(const QStringList& args)
{
    const std::optional<Options> o = parse(args);
    const bool imported = o && ImportFormats::claims(o->in);
    // A window sets the mapping of an import; a .dat input is read without one, so giving both is
    // a usage error.
    if (!o || (o->window && !imported)) {
        QTextStream(stderr)
            << "usage: quenfar-cli convert IN OUT.dat|OUT.dat.bz2 [--window LOW,HIGH]\n"
               "       quenfar-cli convert IN OUT.ome.zarr [--window LOW,HIGH] [--chunk N]\n"
               "         [--compressor blosc-zstd|blosc-lz4|zlib|none]\n"
               "(--window applies to the formats read through ITK)\n";
        return 2;
    }
    // Stays empty for a store, which is written inside the callback.
    QByteArray bytes;
    std::shared_ptr<const void> blockOwner; // the reader's memory, under `bytes` until written
    QString summary;
    QString writeError;
    const bool loaded = VolumeFailure::report([&] {
        QByteArray block;
        std::array<float, 3> spacing{1.0f, 1.0f, 1.0f}; // a .dat file keeps none
        if (imported) {
            ImportOptions options;
            options.window = o->window;
            const ImportedVolume volume = ReaderProcess::read(o->in, options);
            block = volume.block();
            // `volume` ends with this branch, while `block` is still used below and may be moved
            // into `bytes`.
            blockOwner = volume.blockOwner();
            spacing = volume.spacing();
            summary = volume.mapping().text();
            // The .dat file keeps no orientation: the voxels are written as
            // shown, turned onto the patient's axes.
            if (const auto& patient = volume.source().patient;
                patient && patient->fileOrientation != QLatin1String("LPS"))
                summary +=
                    QStringLiteral(", turned from %1 onto LPS").arg(patient->fileOrientation);
        } else {
            block = VolumeSource::readFile(o->in);
        }
        // Validated as the viewer will read it; a store keeps the spacing.
        Volume volume = Volume::fromBlock(block);
        volume.setSpacing(spacing);
        // The extents go in front of the import's text; a .dat input has none, so its summary is
        // just "64 × 64 × 32".
        summary = QStringLiteral("%1 × %2 × %3").arg(volume.x()).arg(volume.y()).arg(volume.z()) +
                  (summary.isEmpty() ? QString() : QStringLiteral(", ") + summary);
        if (ZarrConversion::isTarget(o->out)) {
            // The store is written whole or not at all by the writer itself;
            // its failure is the output's, not the input's.
            try {
                summary += QStringLiteral("; ") + ZarrConversion::write(volume, o->out, o->zarr);
            } catch (const ZarrError& e) {
                // Kept for the message after the callback, which names the output path.
                writeError = e.detail();
            }
            return;
        }
        bytes = o->out.endsWith(QStringLiteral(".bz2"), Qt::CaseInsensitive) ? bzip2(block)
                                                                             : std::move(block);
    });
    if (!loaded)
        return 1;
    QString error = writeError;
    // A store's error skips the file writer, and so does a store that was written: SafeFileWriter
    // runs for .dat outputs only.
    if (!error.isEmpty() ||
        (!ZarrConversion::isTarget(o->out) && !SafeFileWriter::write(o->out, bytes, &error))) {
        QTextStream(stderr) << "quenfar-cli convert: can't write \"" << o->out << "\": " << error
                            << '\n';
        return 1;
    }
    QTextStream(stdout) << o->out << ": " << summary << '\n';
    return 0;
}
