#include "TransferFunctionView.h"

#include "ColorConversion.h"
#include "EditorDefaults.h"
#include "HUDHack.h"
#include "NotificationCenter.h"
#include "TransferFunctionChanged.h"
#include "TransferFunctionPainter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kHalfSquare = 4.0;
constexpr float kSquareSide = 8.0f;
// Squares are asked for by a signed 16-bit index, so points past this many
// are neither hit-tested nor drawn.
constexpr int kMaxSquares = std::numeric_limits<std::int16_t>::max() + 1;

// Half-open: the left and bottom edges belong to the square, the right and
// top edges do not.
bool squareContains(const QRectF& square, QPointF p)
{
    return p.x() >= square.x() && p.x() < square.x() + square.width() && p.y() >= square.y() &&
           p.y() < square.y() + square.height();
}

} // namespace

TransferFunctionView::TransferFunctionView(QWidget* parent)
    : TransferFunctionView(defaultSize(), false, parent)
{
}

TransferFunctionView::TransferFunctionView(QSize size, QWidget* parent)
    : TransferFunctionView(size, false, parent)
{
}

TransferFunctionView::TransferFunctionView(QSize size, bool cantChangeOpacity, QWidget* parent)
    : QWidget(parent), constructionSize_(size)
{
    resize(size);
    // The points live in pixel space and are never rescaled, so a layout
    // must not stretch the editor.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true); // the open hand follows the pointer without a button held
    // The right button is handled in mousePressEvent; no second menu afterwards.
    setContextMenuPolicy(Qt::PreventContextMenu);

    model_ = std::make_unique<TransferFunction>(*this, cantChangeOpacity);
    NotificationCenter::defaultCenter().addObserver(
        this, HUDHack::colorDidChangeNotification(),
        [this](const Notification& notification) { colorDidChange(notification); });
    resetCursorRects();
}

TransferFunctionView::~TransferFunctionView()
{
    NotificationCenter::defaultCenter().removeObserver(this, HUDHack::colorDidChangeNotification());
    model_.reset();
}

QSize TransferFunctionView::defaultSize()
{
    return QSize(int(kTransferFunctionEditorWidth), int(kTransferFunctionEditorHeight));
}

void TransferFunctionView::setPoints(std::shared_ptr<TransferFunction::PointList> list)
{
    model_->setPoints(std::move(list));
}

QRectF TransferFunctionView::boundsForItem(std::int16_t index) const
{
    const TransferFunctionPoint& point = (*model_->points())[std::size_t(index)];
    const float left = float(double(point.intX()) - kHalfSquare);
    const float bottom = float(double(point.intY()) - kHalfSquare);
    return QRectF(left, bottom, kSquareSide, kSquareSide);
}

QPointF TransferFunctionView::editorPosition(QPointF widgetPosition) const
{
    // Qt reports the pointer's hot spot in top-down coordinates; the model's
    // y is the same point measured up from the bottom edge.
    return QPointF(float(widgetPosition.x()), float(double(height()) - widgetPosition.y()));
}

QPointF TransferFunctionView::widgetPosition(QPointF editorPosition) const
{
    return QPointF(editorPosition.x(), double(height()) - editorPosition.y());
}

void TransferFunctionView::setHistogram(std::shared_ptr<const IntensityHistogram> histogram)
{
    if (!histogram_.setHistogram(std::move(histogram)))
        return;
    histogram_.refresh(width(), devicePixelRatioF());
    update();
}

void TransferFunctionView::setContextMenus(QMenu* cm, QMenu* cms)
{
    cm_ = cm;
    cms_ = cms;
}

QMenu* TransferFunctionView::cm() const
{
    return cm_.data();
}

QMenu* TransferFunctionView::cms() const
{
    return cms_.data();
}

bool TransferFunctionView::isOpaque() const
{
    return testAttribute(Qt::WA_OpaquePaintEvent);
}

bool TransferFunctionView::acceptsFirstResponder() const
{
    return focusPolicy() != Qt::NoFocus;
}

// --- Events ---------------------------------------------------------------

void TransferFunctionView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        Q_EMIT editStarted();
        mouseDown(event);
    } else if (event->button() == Qt::RightButton)
        rightMouseDown(event);
    else
        QWidget::mousePressEvent(event);
}

void TransferFunctionView::mouseMoveEvent(QMouseEvent* event)
{
    updateHoverCursor(editorPosition(event->position()));
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(event);
}

void TransferFunctionView::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the left button's release ends a grab; the right button's belongs
    // to its context menu.
    if (event->button() == Qt::LeftButton) {
        mouseUp(event);
        Q_EMIT editFinished();
    } else {
        QWidget::mouseReleaseEvent(event);
    }
}

void TransferFunctionView::keyPressEvent(QKeyEvent* event)
{
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    bool used = false;
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // The ends stay, as in the menus.
        if (model_->hasPoint(keyPoint_) && !model_->isEndPoint(keyPoint_)) {
            model_->erasePoint(keyPoint_);
            keyPoint_ = -1;
            postChange();
        }
        used = true;
        break;
    case Qt::Key_Left:
        used = nudgeKeyPoint(-step, 0);
        break;
    case Qt::Key_Right:
        used = nudgeKeyPoint(step, 0);
        break;
    case Qt::Key_Up:
        used = nudgeKeyPoint(0, step);
        break;
    case Qt::Key_Down:
        used = nudgeKeyPoint(0, -step);
        break;
    default:
        break;
    }
    if (!used)
        QWidget::keyPressEvent(event);
}

bool TransferFunctionView::nudgeKeyPoint(int dx, int dy)
{
    // A move as a drag makes it, by the transfer function's rules (model
    // coordinates: y up).
    if (!model_->hasPoint(keyPoint_))
        return false;
    const TransferFunctionPoint& p = (*points())[std::size_t(keyPoint_)];
    if (model_->movePoint(keyPoint_, p.intX() + dx, p.intY() + dy) ==
        TransferFunction::EditResult::Changed)
        postChange();
    return true;
}

void TransferFunctionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    resetCursorRects();
    histogram_.refresh(width(), devicePixelRatioF());
}

void TransferFunctionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    resetCursorRects();
}

// --- Mouse handling -------------------------------------------------------

int TransferFunctionView::hitPointCount() const
{
    return int(std::min<std::size_t>(model_->points()->size(), kMaxSquares));
}

int TransferFunctionView::hitPoint(QPointF position) const
{
    const int n = hitPointCount();
    for (int i = 0; i < n; ++i)
        if (squareContains(boundsForItem(std::int16_t(i)), position))
            return i;
    return -1;
}

void TransferFunctionView::mouseDown(QMouseEvent* event)
{
    const QPointF position = editorPosition(event->position());
    const int hit = hitPoint(position);
    if (hit >= 0) {
        dragging_ = hit;
        keyPoint_ = hit;
        QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor);
        return;
    }
    if (const std::optional<int> inserted = model_->insertPoint(position.x(), position.y())) {
        keyPoint_ = *inserted;
        postChange();
    }
}

void TransferFunctionView::mouseDragged(QMouseEvent* event)
{
    const QPointF position = editorPosition(event->position());
    // No grab, or the list was replaced under it: nothing to move. A drag
    // that leaves the point where it was is still posted.
    if (model_->movePoint(dragging_, position.x(), position.y()) ==
        TransferFunction::EditResult::Refused)
        return;
    postChange();
    autoscroll(event);
}

void TransferFunctionView::mouseUp(QMouseEvent* event)
{
    dragging_ = -1;
    QGuiApplication::restoreOverrideCursor(); // does nothing when nothing was pushed
    resetCursorRects();
    updateHoverCursor(editorPosition(event->position()));
}

void TransferFunctionView::rightMouseDown(QMouseEvent* event)
{
    const QPointF position = editorPosition(event->position());
    const QPoint globalPosition = event->globalPosition().toPoint();
    const QPointer<TransferFunctionView> alive(this);
    // Every point under the pointer gets its menu in turn; a menu's action
    // may change the list, and the scan goes on over the list as it is then.
    for (int i = 0; i < hitPointCount(); ++i) {
        if (!squareContains(boundsForItem(std::int16_t(i)), position))
            continue;
        selectedPoint_ = i;
        keyPoint_ = i;
        QMenu* menu = model_->isEndPoint(i) ? cms_.data() : cm_.data();
        if (menu)
            menu->exec(globalPosition);
        if (!alive)
            return;
    }
}

void TransferFunctionView::autoscroll(QMouseEvent* event)
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (!area)
            continue;
        QWidget* content = area->widget();
        if (content && (content == this || content->isAncestorOf(this))) {
            const QPoint p = mapTo(content, event->position().toPoint());
            area->ensureVisible(p.x(), p.y(), 0, 0);
        }
        return;
    }
}

// --- Menu actions and the colour panel ------------------------------------

void TransferFunctionView::editPoint()
{
    selectedPointEdit_ = selectedPoint_;
    HUDHack* panel = HUDHack::shared();
    // From now on the panel's changes are this editor's alone.
    panel->setEditingClient(this);
    // Setting the panel's colour is a colour change like a pick: this
    // editor applies it before the panel comes to the front.
    if (model_->hasPoint(selectedPointEdit_))
        panel->setColor((*points())[std::size_t(selectedPointEdit_)].color);
    panel->orderFront();
}

void TransferFunctionView::erasePoint()
{
    // selectedPointEdit keeps its number: after erasing a point before it,
    // it names the point that followed.
    if (model_->erasePoint(selectedPoint_))
        postChange();
}

void TransferFunctionView::colorDidChange(const Notification& notification)
{
    const auto* panel = static_cast<const HUDHack*>(notification.object);
    // Every editor hears the shared panel; only the one that opened it last
    // owns the edit. Another editor's points are not the user's pick.
    if (panel->editingClient() != this)
        return;
    // After an erasure or a shorter list from a document the index may name
    // no point; the change is then not this editor's to apply. The same
    // colour again is still posted, as the panel's opening relies on.
    if (model_->recolourPoint(selectedPointEdit_, panel->color()) !=
        TransferFunction::EditResult::Refused)
        postChange();
}

void TransferFunctionView::replacePoints(TransferFunction::PointList points,
                                         const QString& editName)
{
    *this->points() = std::move(points);
    pendingEditName_ = editName;
    postChange();
}

void TransferFunctionView::postChange()
{
    // Delivered synchronously: the documents have rebuilt their colour
    // tables before the editor redraws.
    NotificationCenter::defaultCenter().post(transferFunctionChangedNotification(),
                                             static_cast<const TransferFunctionView*>(this));
    update();
}

// --- Cursor ---------------------------------------------------------------

void TransferFunctionView::resetCursorRects()
{
    cursorRects_.clear();
    const int n = hitPointCount();
    for (int i = 0; i < n; ++i)
        cursorRects_.push_back(boundsForItem(std::int16_t(i)));
}

void TransferFunctionView::updateHoverCursor(QPointF position)
{
    const bool overPoint =
        std::any_of(cursorRects_.begin(), cursorRects_.end(),
                    [&](const QRectF& r) { return squareContains(r, position); });
    const bool showsHand = cursor().shape() == Qt::OpenHandCursor;
    if (overPoint && !showsHand)
        setCursor(Qt::OpenHandCursor);
    else if (!overPoint && showsHand)
        unsetCursor();
}

// --- Drawing --------------------------------------------------------------

void TransferFunctionView::paintEvent(QPaintEvent*)
{
    // The dirty rectangle is ignored: the view is small and always drawn whole.
    QPainter painter(this);
    const TransferFunctionPainter drawing(*this);
    const std::vector<QColor> columns = drawing.gradientColumns();
    drawing.drawGradient(painter, columns);
    // Only the pixel ratio can have changed unseen.
    histogram_.refresh(width(), devicePixelRatioF());
    histogram_.draw(painter, columns, double(height()));
    drawing.drawPoints(painter, hitPointCount());
}
