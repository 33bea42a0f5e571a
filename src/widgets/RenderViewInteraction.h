#pragma once

#include "DisplayWindow.h"
#include "SettingsSet.h"
#include "SliceQuad.h"
#include "ViewNavigation.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <functional>
#include <optional>

class CocoaOpenGLView;
class DisplayWindowControl;
class FloatSlider;
class QKeyEvent;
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
//       the pointer and its raw value. A right drag, or a left drag with
//       Ctrl, sets the window (DisplayWindowControl): right widens it, up
//       raises its level; a double click with either resets it.
//   Keys, once a click gave the view the focus: in 3D the arrows turn the
//       volume (5° a press, 1° with Shift) as a drag that way would; in 2D
//       they shift the image by a twentieth of the view, and Page Up/Down
//       move the slice by one voxel along the viewing axis. + and − zoom by
//       one wheel notch; Home resets the view.
// Each drag, wheel step and key press (with its repeats while held) is one
// gesture, announced by gestureStarted and gestureFinished, so that its
// changes make one undo step.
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

    // The arrows' turn in 3D, in degrees, and with Shift.
    static constexpr double kKeyTurnDegrees = 5;
    static constexpr double kFineKeyTurnDegrees = 1;
    // The arrows' shift in 2D, as a fraction of the view's width or height.
    static constexpr double kKeyShiftFraction = 1.0 / 20;

    // What Home does (VoxelDocument::resetView); nothing without one.
    void setResetView(std::function<void()> reset) { resetView_ = std::move(reset); }
    // What a window drag sets (not owned; it outlives this object); without
    // one the drag does nothing.
    void setWindowControl(DisplayWindowControl* control) { windowControl_ = control; }
    // How the volume on screen became 12-bit intensities, for the readout
    // to give its values in the file's units. Non-owning: the document's
    // DocumentVolume keeps it and outlives this object.
    void setSourceIntensities(const std::optional<SourceIntensities>* source) { source_ = source; }

Q_SIGNALS:
    void gestureStarted();
    void gestureFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { None, Rotate, Shift3D, Pan2D, Window2D };

    bool mousePressed(const QMouseEvent& event);
    bool isWindowButton(const QMouseEvent& event) const;
    void resetWindow();
    bool mouseMoved(const QMouseEvent& event);
    bool mouseReleased(const QMouseEvent& event);
    bool wheelTurned(const QWheelEvent& event);
    bool keyPressed(const QKeyEvent& event);
    bool applyKey(const QKeyEvent& event);
    void endKeyGesture();
    static bool isViewKey(int key);
    void turnByKey(QPointF direction, bool fine);
    void shiftByKey(QPointF direction);
    void moveSliceByKey(int voxels);
    // One wheel step of `angleDelta` units: the wheel's about the pointer,
    // the keys' about the view's centre.
    void zoomAbout(QPointF position, double angleDelta);
    QPointF viewCentre() const;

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
    const std::optional<SourceIntensities>* source_ = nullptr;
    std::function<void()> resetView_;
    DisplayWindowControl* windowControl_ = nullptr;
    bool keyGesture_ = false; // a key of the view held down

    // The drag under way: its button, where it began and the values then.
    Drag drag_ = Drag::None;
    Qt::MouseButton dragButton_ = Qt::NoButton;
    QPointF pressPosition_; // logical pixels
    ViewNavigation::Rotation pressRotation_;
    ViewNavigation::Offset pressOffset3D_;
    SliceQuad::Input pressView2D_;
    DisplayWindow pressWindow_;
};
