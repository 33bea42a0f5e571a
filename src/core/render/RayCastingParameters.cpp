/*
 * Gathers one frame's ray-casting values: the angles, offsets and step settings come from the
 * settings record, the aspect from the drawable's size, and the box vectors and maxsum from the
 * volume's statistics.
 */
#include "RayCastingParameters.h"

#include "SettingsSet.h"
#include "Truncation.h"

RayCastingParameters RayCastingParameters::compute(const SettingsSet& settings, std::uint32_t w,
                                                   std::uint32_t h, const VolumeStatistics& volume)
{
    RayCastingParameters p;
    p.fovy = settings.zoom3DSlider;
    // Both are converted before the division, which would otherwise drop the fraction: 800 by 600
    // gives about 1.333, not 1.
    p.aspect = float(w) / float(h);
    p.translateX = settings.offsetX3DSlider;
    p.translateY = settings.offsetY3DSlider;
    p.latitude = settings.latitudeSlider;
    p.longitude = settings.longitudeSlider;
    p.orientation = settings.orientationSlider;

    p.size = BoxGeometry::sizeReciprocals(volume.size_x, volume.size_y, volume.size_z);

    p.method = settings.method3DPopUp;
    // The fraction is dropped: 40.7 renders with 40 steps.
    p.steps = truncToInt32(double(settings.steps3DSlider));
    p.stepmethod = settings.stepsize3DButton;
    p.stepsize = settings.stepsize3DSlider;
    p.maxsum = volume.maxsum;
    p.dataset_dimension =
        BoxGeometry::datasetDimension(volume.size_max, volume.size_x, volume.size_y, volume.size_z);
    return p;
}
