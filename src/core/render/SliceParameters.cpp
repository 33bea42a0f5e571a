/*
 * Fills the slice program's uniforms from the settings, taking the flips from SliceOrientation.
 */
#include "SliceParameters.h"

#include "SettingsSet.h"
#include "SliceOrientation.h"

SliceParameters SliceParameters::compute(const SettingsSet& settings, float maxsum,
                                         const PatientView& view)
{
    SliceParameters p;
    // 200 steps give a step of 0.005.
    p.stepsize = 1.0f / settings.steps2DSlider;
    p.depth = settings.sliceSlider;
    // Passed on unchanged, even when outside the direction table.
    p.side = settings.directionPopUp;
    p.method = settings.method2DPopUp;
    p.maxsum = maxsum;
    const SliceOrientation o = SliceOrientation::of(settings.directionPopUp, view);
    p.flipAcross = o.flipAcross;
    p.flipUp = o.flipUp;
    return p;
}
