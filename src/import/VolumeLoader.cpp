/*
 * Turns a VolumeChoice into a loaded volume or a result that says why there is none. Built-in
 * datasets and .dat files go straight to VolumeSource; a path ImportFormats claims goes through
 * readFile to ReaderProcess, whose answer is unpacked into a Block. load then wraps that Block as
 * a single Volume, or hands it to timePointOf when it holds several time points. Ownership of the
 * voxel memory travels with the bytes through each step, and exceptions thrown on the way end in
 * load.
 */
#include "VolumeLoader.h"

#include "ImportFormats.h"
#include "ImportOptions.h"
#include "ImportedVolume.h"
#include "ReaderProcess.h"
#include "VolumeChoice.h"
#include "VolumeReadCancelled.h"
#include "VolumeSource.h"

#include <algorithm>

namespace {

// The time point `choice` names of a 4D image read whole, with all of them
// beside it.
LoadedVolume timePointOf(const VolumeChoice& choice, VolumeLoader::Block block,
                         const std::optional<IntensityWindow>& window)
{
    auto series = std::make_shared<const TimeSeries>(
        std::move(block.timePointBlocks), block.timePoints, block.spacing, std::move(block.owner));
    const int last = series->count() - 1;
    // With 5 time points, asking for 7 shows 4, and a negative number shows 0. The clamp needs a
    // count of at least 1, which holds because load comes here only with more than one time point.
    const int shown = std::clamp(choice.timePoint(), 0, last);
    std::optional<SourceIntensities> intensities = block.intensities;
    if (shown != choice.timePoint() && intensities)
        intensities->text += QStringLiteral("; time point %1 asked for, of %2: %3 shown")
                                 .arg(choice.timePoint())
                                 .arg(series->count())
                                 .arg(shown);
    Volume volume = series->at(shown);
    const std::optional<int> level = block.level ? std::optional(block.level->index) : std::nullopt;
    // Braced initialisers are evaluated in order, so series->count() is read before series is
    // moved from; keep that order.
    return LoadedVolume{
        std::move(volume),
        VolumeChoice::file(choice.path(), window).atTime(shown, series->count()).atLevel(level),
        std::move(intensities),
        block.patient,
        std::move(series),
        block.level};
}

} // namespace

bool VolumeLoader::readsOutOfProcess(const QString& path)
{
    return ImportFormats::claims(path);
}

VolumeLoader::Block VolumeLoader::readFile(const QString& path,
                                           const std::optional<IntensityWindow>& window,
                                           const InflationProgress& progress, std::stop_token stop,
                                           std::optional<int> level)
{
    Block block;
    if (!readsOutOfProcess(path)) {
        // Only the bytes are set here: spacing stays 1 × 1 × 1, timePoints stays 1 and owner stays
        // null.
        block.bytes = VolumeSource::readFile(path, progress);
        return block;
    }
    ImportOptions options;
    options.window = window;
    options.level = level;
    const ImportedVolume imported = ReaderProcess::read(path, options, std::move(stop));
    block.bytes = imported.block();
    block.spacing = imported.spacing();
    block.intensities = imported.intensities();
    block.patient = imported.source().patient;
    // The bytes may point into memory that this owner keeps alive, so it has to outlast
    // `imported`, which ends with this function.
    block.owner = imported.blockOwner();
    block.level = imported.source().level;
    block.timePoints = imported.source().timePointsRead;
    if (block.timePoints > 1)
        block.timePointBlocks = imported.timePointBlocks();
    return block;
}

VolumeLoadResult VolumeLoader::load(const VolumeChoice& choice, const ResourceLocator& resources,
                                    const InflationProgress& progress, std::stop_token stop)
{
    try {
        if (!choice.isFile() || !readsOutOfProcess(choice.path()))
            return VolumeLoadResult::loaded(VolumeSource::load(choice, resources, progress));
        Block block =
            readFile(choice.path(), choice.window(), progress, std::move(stop), choice.level());
        // Taken from the block before it is moved from below. A choice without a window comes back
        // with the range the reader reported.
        const std::optional<IntensityWindow> window =
            block.intensities ? std::optional(block.intensities->range) : choice.window();
        if (block.timePoints > 1)
            return VolumeLoadResult::loaded(timePointOf(choice, std::move(block), window));
        Volume volume =
            VolumeSource::volumeOf(std::move(block.bytes), block.spacing, std::move(block.owner));
        const std::optional<int> level =
            block.level ? std::optional(block.level->index) : std::nullopt;
        return VolumeLoadResult::loaded(LoadedVolume{
            std::move(volume), VolumeChoice::file(choice.path(), window).atLevel(level),
            block.intensities, block.patient, nullptr, block.level});
    } catch (const VolumeReadCancelled&) {
        // Must stay ahead of the catch-all, which would report a cancelled reading as a failed
        // one.
        return VolumeLoadResult::cancelled();
    } catch (...) {
        return VolumeLoadResult::failed(choice, std::current_exception());
    }
}
