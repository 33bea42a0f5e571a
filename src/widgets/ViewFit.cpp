/*
 * Works out the 2D zoom that shows a whole slice and applies it by two routes. The first fit
 * writes the setting, updates its control and resyncs the recorder, so no undo step remains. A
 * reset moves the sliders instead, and touches just the current mode's values.
 */
#include "ViewFit.h"

#include "CocoaOpenGLView.h"
#include "DocumentModel.h"
#include "FloatSlider.h"
#include "RenderMethods.h"
#include "SettingsPanelBinding.h"
#include "SettingsSet.h"
#include "SliceQuad.h"
#include "UndoRecorder.h"
#include "ViewNavigation.h"

ViewFit::ViewFit(const CocoaOpenGLView& view, DocumentModel& model, SettingsPanelBinding& binding,
                 UndoRecorder& recorder)
    : view_(view), model_(model), binding_(binding), recorder_(recorder)
{
}

float ViewFit::fittingZoom2D() const
{
    // Device pixels, not widget units: a 400 × 300 view at ratio 2 counts as 800 × 600.
    const QSize pixels = view_.size() * view_.devicePixelRatio();
    const SettingDescriptor& zoom = setting(&SettingsSet::zoom2DSlider);
    return ViewNavigation::fitZoom2D(
        SliceQuad::inputFor(model_.settings(), std::uint32_t(pixels.width()),
                            std::uint32_t(pixels.height()), view_.viewState().statistics()),
        {zoom.minimum, zoom.maximum});
}

void ViewFit::fitNewDocumentIn2D()
{
    if (fitted_ || model_.initDict())
        return;
    fitted_ = true;
    model_.settings().zoom2DSlider = fittingZoom2D();
    binding_.showInControl(setting(&SettingsSet::zoom2DSlider));
    // Comes after the zoom is set: the recorder then holds the fitted value, and undoing the next
    // edit does not take the fit back.
    recorder_.resync();
}

void ViewFit::resetView()
{
    const auto toDefault = [this](float SettingsSet::*field) {
        binding_.slider(field)->setFloatValue(setting(field).defaultValue);
    };
    if (RenderMethods::is2D(model_.settings().modusPopUp)) {
        toDefault(&SettingsSet::offsetX2DSlider);
        toDefault(&SettingsSet::offsetY2DSlider);
        binding_.slider(&SettingsSet::zoom2DSlider)->setFloatValue(fittingZoom2D());
    } else {
        toDefault(&SettingsSet::offsetX3DSlider);
        toDefault(&SettingsSet::offsetY3DSlider);
        toDefault(&SettingsSet::zoom3DSlider);
    }
}
