/*
 * Copies the slice settings and turns the step count into its reciprocal: 200 steps give a
 * stepsize of 0.005.
 */
#include "SliceParameters.h"

#include "SettingsSet.h"

SliceParameters SliceParameters::compute(const SettingsSet& settings, float maxsum)
{
    SliceParameters p;
    p.stepsize = 1.0f / settings.steps2DSlider;
    p.depth = settings.sliceSlider;
    p.side = settings.directionPopUp;
    p.method = settings.method2DPopUp;
    p.maxsum = maxsum;
    return p;
}
