#include "VolumeLoader.h"

#include "ImportFormats.h"
#include "ImportOptions.h"
#include "ImportedVolume.h"
#include "ReaderProcess.h"
#include "VolumeChoice.h"
#include "VolumeReadCancelled.h"
#include "VolumeSource.h"

bool VolumeLoader::readsOutOfProcess(const QString& path)
{
    return ImportFormats::claims(path);
}

VolumeLoader::Block VolumeLoader::readFile(const QString& path,
                                           const std::optional<IntensityWindow>& window,
                                           const InflationProgress& progress, std::stop_token stop)
{
    Block block;
    if (!readsOutOfProcess(path)) {
        block.bytes = VolumeSource::readFile(path, progress);
        return block;
    }
    ImportOptions options;
    options.window = window;
    const ImportedVolume imported = ReaderProcess::read(path, options, std::move(stop));
    block.bytes = imported.block();
    block.spacing = imported.spacing();
    block.intensities = imported.intensities();
    block.patient = imported.source().patient;
    block.owner = imported.blockOwner();
    return block;
}

VolumeLoadResult VolumeLoader::load(const VolumeChoice& choice, const ResourceLocator& resources,
                                    const InflationProgress& progress, std::stop_token stop)
{
    try {
        if (!choice.isFile() || !readsOutOfProcess(choice.path()))
            return VolumeLoadResult::loaded(VolumeSource::load(choice, resources, progress));
        Block block = readFile(choice.path(), choice.window(), progress, std::move(stop));
        Volume volume =
            VolumeSource::volumeOf(std::move(block.bytes), block.spacing, std::move(block.owner));
        const std::optional<IntensityWindow> window =
            block.intensities ? std::optional(block.intensities->range) : choice.window();
        return VolumeLoadResult::loaded(LoadedVolume{std::move(volume),
                                                     VolumeChoice::file(choice.path(), window),
                                                     block.intensities, block.patient});
    } catch (const VolumeReadCancelled&) {
        return VolumeLoadResult::cancelled();
    } catch (...) {
        return VolumeLoadResult::failed(choice, std::current_exception());
    }
}
