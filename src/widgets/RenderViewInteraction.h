#pragma once

#include "SettingsSet.h"
#include "SliceQuad.h"
#include "ViewNavigation.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <functional>

class CocoaOpenGLView;
class FloatSlider;
class QMouseEvent;
class QStatusBar;
class QWheelEvent;

// Direct manipulation in the render view. Installed as an event filter on
// the view, it turns the pointer into changes of the panel's controls, so
// that a drag or a wheel step is recorded, shown and marks the document
// edited like any other change; the next frame shows it.
//   3D: a left drag turns the volume; a middle drag, or a left drag with
//       Shift, shifts it; the wheel changes the field of view.
//   2D: a left or middle drag pans the image, the wheel zooms about the
//       pointer, and the status bar names the voxel (or the column) under
//       the pointer and its raw value.
// The settings are read through the view's document at the moment of use;
// before the view has one, events pass through untouched.
class RenderViewInteraction : public QObject {
    Q_OBJECT

public:
    // The slider of a setting (VoxelDocument::slider).
    using ControlLookup = std::function<FloatSlider*(float SettingsSet::*field)>;

    // Non-owning: the view, its controls and the status bar must outlive
    // this object (make it a child of the view). Turns on mouse tracking for
    // the view. Qt drops the filter from the view when this object goes.
    RenderViewInteraction(CocoaOpenGLView* view, ControlLookup controls, QStatusBar* statusBar,
                          QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { None, Rotate, Shift3D, Pan2D };

    bool mousePressed(const QMouseEvent& event);
    bool mouseMoved(const QMouseEvent& event);
    bool mouseReleased(const QMouseEvent& event);
    bool wheelTurned(const QWheelEvent& event);

    void dragTo(QPointF position);
    void setSlider(float SettingsSet::*field, float value) const;
    FloatSlider* slider(float SettingsSet::*field) const;
    static ViewNavigation::Range rangeOf(float SettingsSet::*field);

    bool hasSettings() const;
    bool in2D() const;
    SliceQuad::Input view2D() const;
    QPointF devicePoint(QPointF logical) const;
    std::uint32_t drawableHeight() const;

    void showReadout(QPointF logical);
    void clearReadout();

    CocoaOpenGLView* view_;
    ControlLookup controls_;
    QStatusBar* statusBar_;
    QString shownReadout_; // the message this object put up, if still shown

    // The drag under way: its button, where it began and the values then.
    Drag drag_ = Drag::None;
    Qt::MouseButton dragButton_ = Qt::NoButton;
    QPointF pressPosition_; // logical pixels
    ViewNavigation::Rotation pressRotation_;
    ViewNavigation::Offset pressOffset3D_;
    SliceQuad::Input pressView2D_;
};
