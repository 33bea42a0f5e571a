#include "TransferFunctionView.h"

#include "ColorConversion.h"
#include "EditorDefaults.h"
#include "HUDHack.h"
#include "IntensityHistogram.h"
#include "NotificationCenter.h"
#include "TransferFunctionChanged.h"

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

// The histogram's tallest column reaches this fraction of the height, so the
// top edge, where the points of full opacity sit, stays clear.
constexpr double kHistogramPeak = 0.9;
// The silhouette is a white veil that lightens the gradient under it (its hue
// stays readable, and so do the black points and polyline over it), outlined
// in white over dark colours and in black over light ones, which also shows it
// where the gradient is too light for a veil to show.
const QColor kHistogramVeil(255, 255, 255, 80);
constexpr int kHistogramOutlineAlpha = 200;

// The counts under each of `columns` device columns: bin b falls in column
// floor(location(b) × devicePixels), the column whose gradient colour its
// voxels get. A column under no bin (an editor wider than 4096 device
// pixels) takes the bin at its centre, so that the silhouette has no gaps.
std::vector<std::uint64_t> columnCounts(const IntensityHistogram& h, int columns,
                                        double devicePixels)
{
    std::vector<std::uint64_t> counts(std::size_t(columns), 0);
    std::vector<bool> covered(std::size_t(columns), false);
    for (int b = 0; b < IntensityHistogram::kBins; ++b) {
        const double k = std::floor(IntensityHistogram::location(b) * devicePixels);
        if (k < 0 || k >= columns)
            continue;
        counts[std::size_t(k)] += h.count(b);
        covered[std::size_t(k)] = true;
    }
    for (int k = 0; k < columns; ++k) {
        if (covered[std::size_t(k)])
            continue;
        const double centre = (k + 0.5) / devicePixels;
        const int bin = std::min(int(centre * 65535.0 / 16.0), IntensityHistogram::kBins - 1);
        counts[std::size_t(k)] = h.count(bin);
    }
    return counts;
}

QColor outlineColour(const QColor& under)
{
    const int shade = qGray(under.rgb()) < 128 ? 255 : 0;
    return QColor(shade, shade, shade, kHistogramOutlineAlpha);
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
    if (histogram == histogram_)
        return;
    histogram_ = std::move(histogram);
    histogramWidth_ = -1; // the columns belong to the old histogram, whatever the width
    refreshHistogramColumns();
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
    refreshHistogramColumns();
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
    const std::vector<QColor> columns = gradientColumns();
    drawGradient(painter, columns);
    refreshHistogramColumns(); // only the pixel ratio can have changed unseen
    drawHistogram(painter, columns);
    drawPoints(painter);
}

std::vector<QColor> TransferFunctionView::gradientColumns() const
{
    // Column by column from the model's own gradient, so that what is shown
    // is exactly what colorAtLocation evaluates (also for stops outside
    // [0, 1] or out of order, which a Qt gradient would refuse). The colour's
    // alpha takes no part: the editor paints every pixel.
    const Gradient gradient = getGradient();
    const float w = width();
    const double dpr = devicePixelRatioF();
    const int columns = int(std::ceil(double(w) * dpr));
    std::vector<QColor> colours;
    colours.reserve(std::size_t(std::max(columns, 0)));
    for (int k = 0; k < columns; ++k) {
        const float centre = float((k + 0.5) / dpr);
        colours.push_back(toOpaqueQColor(gradient.colorAt(centre / w)));
    }
    return colours;
}

void TransferFunctionView::drawGradient(QPainter& painter, const std::vector<QColor>& columns) const
{
    const double dpr = devicePixelRatioF();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (std::size_t k = 0; k < columns.size(); ++k)
        painter.fillRect(QRectF(double(k) / dpr, 0, 1.0 / dpr, double(height())), columns[k]);
}

void TransferFunctionView::refreshHistogramColumns()
{
    const float w = width();
    const double dpr = devicePixelRatioF();
    if (!histogram_) {
        histogramColumns_.clear();
        histogramWidth_ = -1;
        return;
    }
    if (w == histogramWidth_ && dpr == histogramPixelRatio_)
        return;
    histogramWidth_ = w;
    histogramPixelRatio_ = dpr;
    const double devicePixels = double(w) * dpr;
    const std::vector<std::uint64_t> counts =
        columnCounts(*histogram_, int(std::ceil(devicePixels)), devicePixels);
    histogramColumns_.assign(counts.size(), 0.0f);
    const std::uint64_t largest =
        counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    if (largest == 0)
        return;
    // Logarithmic: the air peak of a scan outnumbers its dense structures by
    // thousands of times, and both should show.
    const double scale = 1.0 / std::log1p(double(largest));
    for (std::size_t k = 0; k < counts.size(); ++k)
        histogramColumns_[k] = float(std::log1p(double(counts[k])) * scale);
}

std::vector<double> TransferFunctionView::histogramTops() const
{
    // Whole device pixels up from the bottom edge, in Qt's top-down
    // coordinates: a column of height 0 has its top at the bottom edge.
    const double dpr = histogramPixelRatio_;
    const double h = double(height());
    const double peak = kHistogramPeak * h * dpr;
    std::vector<double> tops(histogramColumns_.size());
    for (std::size_t k = 0; k < tops.size(); ++k)
        tops[k] = h - std::round(double(histogramColumns_[k]) * peak) / dpr;
    return tops;
}

void TransferFunctionView::drawHistogram(QPainter& painter,
                                         const std::vector<QColor>& columns) const
{
    // Each column lies over the gradient column of the same device pixels,
    // so no pixel of the veil is blended twice.
    const std::vector<double> tops = histogramTops();
    const std::size_t n = std::min(columns.size(), tops.size());
    const double dpr = histogramPixelRatio_;
    const double h = double(height());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (std::size_t k = 0; k < n; ++k) {
        if (tops[k] >= h)
            continue;
        const double left = double(k) / dpr;
        painter.fillRect(QRectF(left, tops[k], 1.0 / dpr, h - tops[k]), kHistogramVeil);
        // The outline: the column's top pixel, and down its sides as far as
        // a lower neighbour leaves them bare.
        const double below = std::max(
            {tops[k] + 1.0 / dpr, k > 0 ? tops[k - 1] : 0.0, k + 1 < n ? tops[k + 1] : 0.0});
        painter.fillRect(QRectF(left, tops[k], 1.0 / dpr, std::min(below, h) - tops[k]),
                         outlineColour(columns[k]));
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
