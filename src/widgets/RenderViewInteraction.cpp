/*
 * Translates the view's mouse, wheel and key events into new control values, and the pointer's
 * position into a status bar message. Events enter through eventFilter, where a handler's true
 * consumes the event and false lets the view have it. A press stores the values it starts from and
 * later moves are computed from those, while wheel steps and keys start from the current settings.
 * ViewNavigation does the arithmetic and setSlider hands the results to the panel. Drags and held
 * keys keep a gesture open across events; a wheel step or a window reset opens and closes one
 * within a single call.
 */
#include "RenderViewInteraction.h"

#include "CocoaOpenGLView.h"
#include "DisplayWindowControl.h"
#include "FloatSlider.h"
#include "RenderDocument.h"
#include "RenderMethods.h"
#include "SettingsSet.h"
#include "ViewingDirection.h"
#include "Volume.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStatusBar>
#include <QWheelEvent>
#include <array>

RenderViewInteraction::RenderViewInteraction(CocoaOpenGLView* view, ControlLookup controls,
                                             QStatusBar* statusBar, QObject* parent)
    : QObject(parent), view_(view), controls_(std::move(controls)), statusBar_(statusBar)
{
    // The readout follows the pointer without a button held.
    view_->setMouseTracking(true);
    // A click gives the view the keyboard; Tab stays with the panel.
    view_->setFocusPolicy(Qt::ClickFocus);
    view_->installEventFilter(this);
}

bool RenderViewInteraction::eventFilter(QObject* watched, QEvent* event)
{
    // Past this test there is a document, which is why the handlers and their helpers dereference
    // view_->doc() without checking it again.
    if (watched != view_ || !hasSettings())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press, so it has to start a drag as a press
    // does; otherwise a drag begun soon after a click would be lost.
    case QEvent::MouseButtonDblClick:
        return mousePressed(*static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
        return mouseMoved(*static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        return mouseReleased(*static_cast<QMouseEvent*>(event));
    case QEvent::Wheel:
        return wheelTurned(*static_cast<QWheelEvent*>(event));
    case QEvent::KeyPress:
        return keyPressed(*static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease:
        // A held key can produce releases marked as repeats. Ending the gesture on those would
        // split one long press into many undo steps.
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
            endKeyGesture();
        return false;
    case QEvent::FocusOut:
        // The release of a key still held now goes to another widget, so the gesture has to end
        // here or it would stay open.
        endKeyGesture();
        return false;
    case QEvent::Leave:
        clearReadout();
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}

// --- events -------------------------------------------------------------------

bool RenderViewInteraction::mousePressed(const QMouseEvent& event)
{
    if (drag_ != Drag::None)
        return true; // one drag at a time; other buttons wait for its end
    const Qt::MouseButton button = event.button();
    const bool left = button == Qt::LeftButton;
    const bool window = isWindowButton(event);
    // This returns before drag_ is set, so the release after the double click finds no drag and
    // passes through to the view.
    if (window && event.type() == QEvent::MouseButtonDblClick) {
        resetWindow();
        return true;
    }
    if (!left && button != Qt::MiddleButton && !window)
        return false;
    const SettingsSet& s = view_->doc()->settings();
    // The kind of drag is settled here for its whole length: letting go of Shift or Ctrl halfway
    // does not turn one kind into another.
    if (window)
        drag_ = Drag::Window2D;
    else if (in2D())
        drag_ = Drag::Pan2D;
    else
        drag_ = left && !(event.modifiers() & Qt::ShiftModifier) ? Drag::Rotate : Drag::Shift3D;
    dragButton_ = button;
    Q_EMIT gestureStarted();
    // The hand shows that the view itself is being moved.
    view_->setCursor(drag_ == Drag::Rotate ? Qt::ClosedHandCursor : Qt::SizeAllCursor);
    // The start values are copied because s refers to the live settings, which the drag itself
    // changes. They are all stored whatever the kind of drag; dragTo picks the ones it needs.
    pressPosition_ = event.position();
    pressRotation_ = {s.longitudeSlider, s.latitudeSlider};
    pressOffset3D_ = {s.offsetX3DSlider, s.offsetY3DSlider};
    pressView2D_ = view2D();
    pressWindow_ = DisplayWindow::of(s);
    return true;
}

bool RenderViewInteraction::isWindowButton(const QMouseEvent& event) const
{
    // Without a window control a right press is left to the view, and a left press with Ctrl pans
    // like a plain one. The test also lets resetWindow and the window drag use windowControl_
    // without a check of their own.
    if (!windowControl_ || !in2D())
        return false;
    return event.button() == Qt::RightButton ||
           (event.button() == Qt::LeftButton && (event.modifiers() & Qt::ControlModifier));
}

void RenderViewInteraction::resetWindow()
{
    // One gesture, so that the reset is one undo step of its own.
    Q_EMIT gestureStarted();
    windowControl_->reset();
    Q_EMIT gestureFinished();
}

bool RenderViewInteraction::mouseMoved(const QMouseEvent& event)
{
    if (drag_ != Drag::None)
        dragTo(event.position());
    // The window's own message stays while it is dragged.
    if (drag_ == Drag::Window2D)
        return true;
    // This comes after dragTo, so during a pan the readout describes the image at its new offset
    // and not the one before the move.
    if (in2D())
        showReadout(event.position());
    else
        clearReadout();
    // Plain hovering is not consumed: the readout is updated and the view still receives the move.
    return drag_ != Drag::None;
}

bool RenderViewInteraction::mouseReleased(const QMouseEvent& event)
{
    if (drag_ == Drag::None)
        return false;
    // Only the button that began the drag ends it. The release of another button is swallowed, as
    // its press was.
    if (event.button() == dragButton_) {
        // The release may lie beyond the last reported move, so its position is applied before the
        // drag closes and still belongs to the same gesture.
        dragTo(event.position());
        drag_ = Drag::None;
        view_->unsetCursor();
        dragButton_ = Qt::NoButton;
        Q_EMIT gestureFinished();
    }
    return true;
}

bool RenderViewInteraction::wheelTurned(const QWheelEvent& event)
{
    // Vertical wheels only; a sideways scroll means nothing here.
    const double delta = event.angleDelta().y();
    if (delta == 0)
        return false;
    Q_EMIT gestureStarted();
    // The destructor announces the end of the gesture when the function returns, after the zoom
    // and the readout, so the slider changes fall between the two signals.
    const struct Finish {
        RenderViewInteraction* self;
        ~Finish() { Q_EMIT self->gestureFinished(); }
    } finish{this};
    zoomAbout(event.position(), delta);
    if (in2D())
        showReadout(event.position());
    return true;
}

// --- keys ----------------------------------------------------------------------

bool RenderViewInteraction::keyPressed(const QKeyEvent& event)
{
    if (!isViewKey(event.key()))
        return false;
    // A held key's repeats join its press: one gesture, ended by the release.
    if (!event.isAutoRepeat() || !keyGesture_) {
        // A second key pressed while the first is held closes the first one's gesture and opens
        // its own. With no gesture open this call does nothing.
        endKeyGesture();
        keyGesture_ = true;
        Q_EMIT gestureStarted();
    }
    return applyKey(event);
}

void RenderViewInteraction::endKeyGesture()
{
    if (!keyGesture_)
        return;
    // The flag drops before the signal goes out, so a slot that leads back here finds nothing left
    // to end and the finish is not announced twice.
    keyGesture_ = false;
    Q_EMIT gestureFinished();
}

// Has to list the same keys as the switch in applyKey: a key absent here is turned away by
// keyPressed and never gets that far.
bool RenderViewInteraction::isViewKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Plus:
    // On many keyboard layouts + shares this key, so zooming in works without Shift.
    case Qt::Key_Equal:
    case Qt::Key_Minus:
    case Qt::Key_Home:
        return true;
    default:
        return false;
    }
}

bool RenderViewInteraction::applyKey(const QKeyEvent& event)
{
    const bool fine = event.modifiers() & Qt::ShiftModifier;
    const bool flat = in2D();
    // The directions a drag would take, in Qt's y-down logical pixels.
    QPointF direction;
    switch (event.key()) {
    case Qt::Key_Left:
        direction = {-1, 0};
        break;
    case Qt::Key_Right:
        direction = {1, 0};
        break;
    case Qt::Key_Up:
        direction = {0, -1};
        break;
    case Qt::Key_Down:
        direction = {0, 1};
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // In 3D there is no slice to move, and returning false passes the key on to the view.
        if (!flat)
            return false;
        moveSliceByKey(event.key() == Qt::Key_PageUp ? 1 : -1);
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAbout(viewCentre(), ViewNavigation::kAngleUnitsPerNotch);
        return true;
    case Qt::Key_Minus:
        zoomAbout(viewCentre(), -ViewNavigation::kAngleUnitsPerNotch);
        return true;
    case Qt::Key_Home:
        // Home is consumed even when no reset has been set.
        if (resetView_)
            resetView_();
        return true;
    default:
        return false;
    }
    if (flat)
        shiftByKey(direction);
    else
        turnByKey(direction, fine);
    return true;
}

void RenderViewInteraction::turnByKey(QPointF direction, bool fine)
{
    // As a drag of that many degrees' worth of pixels.
    const double degrees = fine ? kFineKeyTurnDegrees : kKeyTurnDegrees;
    // Starts from the current settings, unlike a drag, so a held key adds up: a press and three
    // repeats ask for 4 × 5 = 20 degrees, or 4 degrees with Shift.
    const SettingsSet& s = view_->doc()->settings();
    const ViewNavigation::Rotation r = ViewNavigation::rotateByDrag(
        {s.longitudeSlider, s.latitudeSlider},
        direction * (degrees / ViewNavigation::kDegreesPerPixel),
        rangeOf(&SettingsSet::longitudeSlider), rangeOf(&SettingsSet::latitudeSlider));
    // Both angles were computed before either slider is set, because setting a slider changes the
    // settings that s refers to.
    setSlider(&SettingsSet::longitudeSlider, r.longitude);
    setSlider(&SettingsSet::latitudeSlider, r.latitude);
}

QPointF RenderViewInteraction::viewCentre() const
{
    return QPointF(view_->width() / 2.0, view_->height() / 2.0);
}

void RenderViewInteraction::shiftByKey(QPointF direction)
{
    // As a drag from the view's centre: the image follows the arrow.
    const QPointF centre = viewCentre();
    // In a view of 800 by 600 logical pixels, Right gives a step of (40, 0) and Down one of (0,
    // 30). The conversion to device pixels follows in devicePoint.
    const QPointF step(direction.x() * view_->width() * kKeyShiftFraction,
                       direction.y() * view_->height() * kKeyShiftFraction);
    const SliceQuad::Input panned =
        ViewNavigation::pan2D(view2D(), devicePoint(centre), devicePoint(centre + step),
                              rangeOf(&SettingsSet::offsetX2DSlider));
    setSlider(&SettingsSet::offsetX2DSlider, panned.offsetX);
    setSlider(&SettingsSet::offsetY2DSlider, panned.offsetY);
}

void RenderViewInteraction::moveSliceByKey(int voxels)
{
    // The slider holds the depth as a fraction of the viewing axis.
    const Volume* volume = view_->shownVolume();
    if (!volume)
        return;
    const SettingsSet& s = view_->doc()->settings();
    // The viewing axis comes as an index, 0 to 2, into the extents in x, y, z order.
    const int axis = ViewingDirection::of(s.directionPopUp).depth;
    const std::array<int, 3> extents{volume->x(), volume->y(), volume->z()};
    const int extent = extents[std::size_t(axis)];
    // Guards the division below against an empty axis.
    if (extent < 1)
        return;
    // With 200 voxels along the axis one step is 1/200 = 0.005, so Page Up takes the slider from
    // 0.5 to 0.505. A value past either end is left to the slider, which keeps to its range.
    setSlider(&SettingsSet::sliceSlider, s.sliceSlider + float(voxels) / float(extent));
}

void RenderViewInteraction::zoomAbout(QPointF position, double angleDelta)
{
    // In 2D the point under `position` stays where it is.
    if (!in2D()) {
        // The 3D zoom has no fixed point, so the position is ignored here.
        setSlider(&SettingsSet::zoom3DSlider,
                  ViewNavigation::zoom3D(view_->doc()->settings().zoom3DSlider, angleDelta,
                                         rangeOf(&SettingsSet::zoom3DSlider)));
        return;
    }
    const SliceQuad::Input zoomed = ViewNavigation::zoom2D(
        view2D(), devicePoint(position), angleDelta, rangeOf(&SettingsSet::zoom2DSlider),
        rangeOf(&SettingsSet::offsetX2DSlider));
    // Zooming about a point changes the offsets too, so the three sliders are set from one result.
    // Setting the zoom alone would let the image slide away from under the pointer.
    setSlider(&SettingsSet::zoom2DSlider, zoomed.zoom);
    setSlider(&SettingsSet::offsetX2DSlider, zoomed.offsetX);
    setSlider(&SettingsSet::offsetY2DSlider, zoomed.offsetY);
}

// --- drags ----------------------------------------------------------------------

void RenderViewInteraction::dragTo(QPointF position)
{
    // Every step is computed from the press, so that nothing accumulates and
    // a drag that comes back restores the values it began with.
    const QPointF moved = position - pressPosition_;
    switch (drag_) {
    case Drag::Rotate: {
        const ViewNavigation::Rotation r = ViewNavigation::rotateByDrag(
            pressRotation_, moved, rangeOf(&SettingsSet::longitudeSlider),
            rangeOf(&SettingsSet::latitudeSlider));
        setSlider(&SettingsSet::longitudeSlider, r.longitude);
        setSlider(&SettingsSet::latitudeSlider, r.latitude);
        break;
    }
    case Drag::Shift3D: {
        // The movement is scaled to device pixels to match drawableHeight: at a ratio of 2, 10
        // logical pixels count as 20. The zoom is the current one, not the one at the press.
        const ViewNavigation::Offset o = ViewNavigation::shift3D(
            pressOffset3D_, moved * view_->devicePixelRatio(), drawableHeight(),
            view_->doc()->settings().zoom3DSlider, rangeOf(&SettingsSet::offsetX3DSlider));
        setSlider(&SettingsSet::offsetX3DSlider, o.x);
        setSlider(&SettingsSet::offsetY3DSlider, o.y);
        break;
    }
    case Drag::Pan2D: {
        // Pans from the view stored at the press. The single range passed, that of the X offset,
        // serves both offsets.
        const SliceQuad::Input panned =
            ViewNavigation::pan2D(pressView2D_, devicePoint(pressPosition_), devicePoint(position),
                                  rangeOf(&SettingsSet::offsetX2DSlider));
        setSlider(&SettingsSet::offsetX2DSlider, panned.offsetX);
        setSlider(&SettingsSet::offsetY2DSlider, panned.offsetY);
        break;
    }
    case Drag::Window2D:
        // In logical pixels: a drag across the view spans the full range
        // whatever the screen's scale.
        windowControl_->set(
            pressWindow_.dragged(moved.x(), moved.y(), view_->width(), view_->height()),
            DisplayWindowControl::stepName());
        break;
    case Drag::None:
        break;
    }
}

// --- controls -------------------------------------------------------------------

FloatSlider* RenderViewInteraction::slider(float SettingsSet::*field) const
{
    // The lookup can come back null when the panel has no such slider. That is a mistake in the
    // program, not a state to handle, and since qFatal does not return, callers use the result
    // unchecked.
    FloatSlider* control = controls_(field);
    if (!control)
        qFatal("the interface has no slider %s", setting(field).name);
    return control;
}

void RenderViewInteraction::setSlider(float SettingsSet::*field, float value) const
{
    // The slider writes the record and marks the document edited, and only
    // when the value really changes.
    slider(field)->setFloatValue(value);
}

// The limits come from the settings table, which also supplies the sliders' own minimum and
// maximum, so the arithmetic and the controls agree on the range.
ViewNavigation::Range RenderViewInteraction::rangeOf(float SettingsSet::*field)
{
    const SettingDescriptor& row = setting(field);
    return {row.minimum, row.maximum};
}

// --- the view -------------------------------------------------------------------

bool RenderViewInteraction::hasSettings() const
{
    return view_->doc() != nullptr;
}

bool RenderViewInteraction::in2D() const
{
    return RenderMethods::is2D(view_->doc()->settings().modusPopUp);
}

SliceQuad::Input RenderViewInteraction::view2D() const
{
    // The drawable as the view reshapes to it on screen.
    const QSize drawable = view_->size() * view_->devicePixelRatio();
    // Clamped before the conversion, as a negative size would wrap round to a huge unsigned one:
    // -1 would become 4294967295.
    return SliceQuad::inputFor(view_->doc()->settings(), std::uint32_t(qMax(drawable.width(), 0)),
                               std::uint32_t(qMax(drawable.height(), 0)),
                               view_->viewState().statistics());
}

std::uint32_t RenderViewInteraction::drawableHeight() const
{
    // Scales the whole QSize as view2D does, so that both round alike: a height of 301 at a ratio
    // of 1.5 is 451.5 and becomes 452 in both places.
    return std::uint32_t(qMax((view_->size() * view_->devicePixelRatio()).height(), 0));
}

QPointF RenderViewInteraction::devicePoint(QPointF logical) const
{
    return ViewNavigation::devicePoint(logical, view_->devicePixelRatio(), drawableHeight());
}

// --- the readout ------------------------------------------------------------------

void RenderViewInteraction::showReadout(QPointF logical)
{
    const Volume* volume = view_->shownVolume();
    // During a drag the view keeps receiving moves from outside its edges, so the position has to
    // be tested. The far edges are excluded: in a view 800 wide, 799.5 is inside and 800 is not.
    const bool overView = logical.x() >= 0 && logical.x() < view_->width() && logical.y() >= 0 &&
                          logical.y() < view_->height();
    if (!volume || !view_->viewState().hasVolume() || !overView) {
        clearReadout();
        return;
    }
    const SettingsSet& s = view_->doc()->settings();
    const QPointF pixel =
        ViewNavigation::devicePixelCentre(logical, view_->devicePixelRatio(), drawableHeight());
    ViewNavigation::ReadoutContext context;
    context.orientation = SliceOrientation::of(s.directionPopUp, view_->patientView());
    context.patient = view_->shownPatient();
    // Two things can be missing, the pointer to the optional and the value within it; either way
    // the readout gets null. The optional is looked at anew each time, so a later change to it
    // shows in the next readout.
    context.source = source_ && *source_ ? &**source_ : nullptr;
    const QString text =
        ViewNavigation::readout(*volume, view2D(), s.method2DPopUp, s.sliceSlider, pixel, context);
    // With nothing to say at this point, the previous message is taken down, since it would
    // describe a place the pointer has left.
    if (text.isEmpty()) {
        clearReadout();
        return;
    }
    // Remembered so that clearReadout can tell this message from one put up by other code.
    shownReadout_ = text;
    statusBar_->showMessage(text);
}

void RenderViewInteraction::clearReadout()
{
    // Only our own message: anything else the window shows stays.
    if (!shownReadout_.isEmpty() && statusBar_->currentMessage() == shownReadout_)
        statusBar_->clearMessage();
    // Forgotten even when another message has taken its place, so a later call does not compare
    // against an old text.
    shownReadout_.clear();
}
