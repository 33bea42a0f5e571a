/*
 * Describes a volume to show as a plain value, either a built-in index or a file path with an
 * optional window.
 */
#include "VolumeSpec.h"

#include "VolumeSource.h"

VolumeSpec VolumeSpec::builtIn(int index)
{
    VolumeSpec spec;
    spec.builtIn_ = index;
    return spec;
}

VolumeSpec VolumeSpec::file(QString path, std::optional<IntensityWindow> window)
{
    VolumeSpec spec;
    spec.isFile_ = true;
    spec.path_ = std::move(path);
    spec.window_ = window;
    return spec;
}

int VolumeSpec::datasetIndex() const
{
    // All files share one index, so it cannot tell two of them apart.
    return isFile_ ? VolumeSource::kFirstFileIndex : builtIn_;
}
