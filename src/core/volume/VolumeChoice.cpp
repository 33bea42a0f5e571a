/*
 * Builds choices as plain values: the factories fill a default one, and atTime and atLevel change
 * a copy, leaving the original and its other fields alone.
 */
#include "VolumeChoice.h"

#include "VolumeSource.h"

VolumeChoice VolumeChoice::builtIn(int index)
{
    VolumeChoice choice;
    choice.builtIn_ = index;
    return choice;
}

VolumeChoice VolumeChoice::file(QString path, std::optional<IntensityWindow> window)
{
    VolumeChoice choice;
    choice.isFile_ = true;
    choice.path_ = std::move(path);
    choice.window_ = window;
    return choice;
}

int VolumeChoice::datasetIndex() const
{
    // The flag decides, since builtIn_ stays 0 for a file.
    return isFile_ ? VolumeSource::kFirstFileIndex : builtIn_;
}

VolumeChoice VolumeChoice::atTime(int t, int count) const
{
    VolumeChoice choice = *this;
    choice.timePoint_ = t;
    choice.timePoints_ = count;
    return choice;
}

VolumeChoice VolumeChoice::atLevel(std::optional<int> level) const
{
    VolumeChoice choice = *this;
    choice.level_ = level;
    return choice;
}
