#include "TransferFunctionView.h"

#include "ColorConversion.h"
#include "EditorDefaults.h"
#include "HUDHack.h"
#include "NotificationCenter.h"
#include "Truncation.h"

#include <QGuiApplication>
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

QString transferFunctionChanged()
{
    return QStringLiteral("TransferFunctionChanged");
}

// Half-open: the left and bottom edges belong to the square, the right and
// top edges do not.
bool squareContains(const QRectF& square, QPointF p)
{
    return p.x() >= square.x() && p.x() < square.x() + square.width() && p.y() >= square.y() &&
           p.y() < square.y() + square.height();
}

// Strictly between two integer readings of "x".
bool strictlyBetween(std::int32_t left, double x, std::int32_t right)
{
    return double(left) < x && x < double(right);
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
    : QWidget(parent), constructionSize_(size), cantChangeOpacity_(cantChangeOpacity)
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

    model_ = std::make_unique<TransferFunction>(*this, cantChangeOpacity_);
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
    if (event->button() == Qt::LeftButton)
        mouseDown(event);
    else if (event->button() == Qt::RightButton)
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
    if (event->button() == Qt::LeftButton)
        mouseUp(event);
    else
        QWidget::mouseReleaseEvent(event);
}

void TransferFunctionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    resetCursorRects();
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
        QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor);
        return;
    }
    insertPoint(position);
}

bool TransferFunctionView::insertPoint(QPointF position)
{
    const std::shared_ptr<TransferFunction::PointList> list = points();
    for (std::size_t j = 1; j < list->size(); ++j) {
        if (!strictlyBetween((*list)[j - 1].intX(), position.x(), (*list)[j].intX()))
            continue;
        const std::int32_t y =
            cantChangeOpacity_ ? truncToInt32(0.5 * double(height())) : truncToInt32(position.y());
        const TransferFunctionPoint point{truncToInt32(position.x()), y, Rgba{1, 1, 1, 1}};
        list->insert(list->begin() + std::ptrdiff_t(j), point);
        postChange();
        return true;
    }
    return false;
}

void TransferFunctionView::mouseDragged(QMouseEvent* event)
{
    const int d = dragging_;
    if (d < 0)
        return;
    const std::shared_ptr<TransferFunction::PointList> list = points();
    const int n = int(list->size());
    if (d >= n) // the list was replaced under the grab: nothing left to move
        return;
    const QPointF position = editorPosition(event->position());
    TransferFunctionPoint& point = (*list)[std::size_t(d)];

    // End points keep their x; an inner point never passes a neighbour.
    if (d != 0 && d != n - 1 &&
        strictlyBetween((*list)[std::size_t(d - 1)].intX(), position.x(),
                        (*list)[std::size_t(d + 1)].intX()))
        point.x = truncToInt32(position.x());

    if (!cantChangeOpacity_) {
        const float py = float(position.y());
        const float h = height();
        if (py < 0.0f)
            point.y = 0;
        else if (py > h)
            point.y = truncToInt32(double(h));
        else
            point.y = truncToInt32(double(py));
    }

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
        const int n = int(points()->size());
        QMenu* menu = (i == 0 || i == n - 1) ? cms_.data() : cm_.data();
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
    const std::shared_ptr<TransferFunction::PointList> list = points();
    // Setting the panel's colour is a colour change like a pick: every
    // editor hears it before the panel comes to the front.
    if (selectedPointEdit_ >= 0 && selectedPointEdit_ < int(list->size()))
        panel->setColor((*list)[std::size_t(selectedPointEdit_)].color);
    panel->orderFront();
}

void TransferFunctionView::erasePoint()
{
    const std::shared_ptr<TransferFunction::PointList> list = points();
    if (selectedPoint_ < 0 || selectedPoint_ >= int(list->size()))
        return;
    // selectedPointEdit keeps its number: after erasing a point before it,
    // it names the point that followed.
    list->erase(list->begin() + selectedPoint_);
    postChange();
}

void TransferFunctionView::colorDidChange(const Notification& notification)
{
    const std::shared_ptr<TransferFunction::PointList> list = points();
    // After an erasure or a shorter list from a document the index may name
    // no point; the change is then not this editor's to apply.
    if (selectedPointEdit_ < 0 || selectedPointEdit_ >= int(list->size()))
        return;
    const auto* panel = static_cast<const HUDHack*>(notification.object);
    (*list)[std::size_t(selectedPointEdit_)].color = panel->color();
    postChange();
}

void TransferFunctionView::postChange()
{
    // Delivered synchronously: the documents have rebuilt their colour
    // tables before the editor redraws.
    NotificationCenter::defaultCenter().post(transferFunctionChanged(),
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
    drawGradient(painter);
    drawPoints(painter);
}

void TransferFunctionView::drawGradient(QPainter& painter) const
{
    // Column by column from the model's own gradient, so that what is shown
    // is exactly what colorAtLocation evaluates (also for stops outside
    // [0, 1] or out of order, which a Qt gradient would refuse). The colour's
    // alpha takes no part: the editor paints every pixel.
    const Gradient gradient = getGradient();
    const float w = width();
    const double dpr = devicePixelRatioF();
    const int columns = int(std::ceil(double(w) * dpr));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (int k = 0; k < columns; ++k) {
        const float centre = float((k + 0.5) / dpr);
        const QColor colour = toOpaqueQColor(gradient.colorAt(centre / w));
        painter.fillRect(QRectF(k / dpr, 0, 1.0 / dpr, double(height())), colour);
    }
}

void TransferFunctionView::drawPoints(QPainter& painter) const
{
    // Drawn half a pixel right and down of the exact geometry: a point then
    // sits on the centre of the pixel a click on which gives its coordinates,
    // and the level stretches of the polyline are one crisp pixel wide
    // instead of two blurred ones.
    painter.translate(0.5, 0.5);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPen rim(Qt::white, 1.0);
    const TransferFunction::PointList& list = *model_->points();
    const int n = hitPointCount();
    QPainterPath polyline;
    for (int i = 0; i < n; ++i) {
        const TransferFunctionPoint& point = list[std::size_t(i)];
        const QPointF vertex = widgetPosition(QPointF(point.intX(), point.intY()));
        if (i == 0)
            polyline.moveTo(vertex);
        else
            polyline.lineTo(vertex);

        const QRectF square = boundsForItem(std::int16_t(i));
        // The square's top edge in the model is its top-left corner in Qt.
        const QPointF topLeft = widgetPosition(QPointF(square.x(), square.y() + square.height()));
        const QRectF box(topLeft, square.size());
        painter.setPen(rim);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(box);
    }
    painter.setPen(QPen(Qt::black, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(polyline);
}
