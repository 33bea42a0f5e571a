#pragma once

#include "EditorSize.h"
#include "HistogramSilhouette.h"
#include "TransferFunction.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class IntensityHistogram;
class QColor;
class QMenu;
class QKeyEvent;
class QMouseEvent;
struct Notification;

// The transfer-function editor: shows its transfer function as a colour
// gradient with the opacity polyline and the control points over it (and,
// between them, the loaded volume's intensity histogram), and lets
// the user drag points, insert one by clicking between two, and recolour or
// erase one through its context menus and the shared colour panel. The rules
// of each edit are the transfer function's; the editor turns events into its
// calls. Every edit posts "TransferFunctionChanged" with the editor as the
// object, then redraws. With the focus, Delete (or Backspace) erases the
// point last clicked, unless it is an end point, and the arrows nudge it by
// a pixel (ten with Shift). A left press and its release bracket one edit
// (editStarted, editFinished), however many changes a drag posts.
//
// The model's coordinates have their origin at the bottom-left corner and y
// growing upward, in widget pixels; the conversion from and to Qt's
// top-down widget coordinates happens only at the event and paint boundary.
//
// As an EditorSize the editor gives its current width and height as floats,
// read anew at every call; width() and height() on a TransferFunctionView
// are therefore these floats (QWidget's int versions stay reachable through
// a QWidget pointer or QWidget::width()).
class TransferFunctionView : public QWidget, public EditorSize {
    Q_OBJECT

public:
    // An editor of defaultSize(), as the document window's interface makes it.
    explicit TransferFunctionView(QWidget* parent = nullptr);
    // `size` is the editor's size at construction, from which the four
    // default points are made; it is also the size the editor asks layouts for.
    explicit TransferFunctionView(QSize size, QWidget* parent = nullptr);
    ~TransferFunctionView() override;

    // The size both editors of a document window have.
    static QSize defaultSize();

    float width() const override { return float(QWidget::width()); }
    float height() const override { return float(QWidget::height()); }

    // The point list itself, shared: whoever changes it changes this editor.
    std::shared_ptr<TransferFunction::PointList> points() const { return model_->points(); }
    // Shares `list` without copying or checking it. Posts nothing, redraws
    // nothing.
    void setPoints(std::shared_ptr<TransferFunction::PointList> list);
    Gradient getGradient() const { return model_->getGradient(); }
    Rgba colorAtLocation(float t) const { return model_->colorAtLocation(t); }
    const TransferFunction& transferFunction() const { return *model_; }

    // Point `index`'s square in model coordinates: origin (x - 4, y - 4) from
    // the integer readings, size 8 × 8, held in single precision. It is the
    // point's hit area, its cursor area and the box of its drawn circle.
    QRectF boundsForItem(std::int16_t index) const;

    // The model position of a widget position, and back: y is mirrored about
    // the current height, x is unchanged, fractions are kept.
    QPointF editorPosition(QPointF widgetPosition) const;
    QPointF widgetPosition(QPointF editorPosition) const;

    // The intensity histogram drawn over the gradient, under the points and
    // the polyline: a translucent silhouette whose columns rise with the
    // logarithm of their counts, so that the air peak and the few voxels of
    // dense structures both show. Bin b sits at x = location(b) × width, where
    // the gradient shows the colour its voxels get. Shared read-only; nullptr
    // clears it. Redraws on a change.
    void setHistogram(std::shared_ptr<const IntensityHistogram> histogram);
    std::shared_ptr<const IntensityHistogram> histogram() const { return histogram_.histogram(); }

    bool cantChangeOpacity() const { return model_->cantChangeOpacity(); }
    int dragging() const { return dragging_; }
    int selectedPoint() const { return selectedPoint_; }
    int selectedPointEdit() const { return selectedPointEdit_; }
    // Replaces every point in place (the list stays shared) as one edit
    // called `editName` in the undo history, and posts it as the editor's
    // own edits are posted.
    void replacePoints(TransferFunction::PointList points, const QString& editName);
    // The name of the edit being posted, taken by the document that records
    // it; empty for the editor's own edits, which are named from what they
    // changed.
    QString takePendingEditName() { return std::exchange(pendingEditName_, QString()); }

    // The context menus for inner points (`cm`) and for the first and last
    // point (`cms`). Not owned; a menu that is deleted is simply not shown.
    void setContextMenus(QMenu* cm, QMenu* cms);
    QMenu* cm() const;
    QMenu* cms() const;

    // The platform's opaque-view and first-responder answers, as this widget
    // has them: it paints every pixel and it takes the keyboard focus.
    bool isOpaque() const;
    bool acceptsFirstResponder() const;

    QSize sizeHint() const override { return constructionSize_; }

Q_SIGNALS:
    void editStarted();
    void editFinished();

public Q_SLOTS:
    // Opens the shared colour panel on the point last right-clicked.
    void editPoint();
    // Removes the point last right-clicked.
    void erasePoint();

protected:
    // For the restricted variant: the flag is set before the default points
    // are made.
    TransferFunctionView(QSize size, bool cantChangeOpacity, QWidget* parent);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void mouseDown(QMouseEvent* event);
    void mouseDragged(QMouseEvent* event);
    void mouseUp(QMouseEvent* event);
    void rightMouseDown(QMouseEvent* event);
    void colorDidChange(const Notification& notification);
    void resetCursorRects();
    void updateHoverCursor(QPointF position);
    void autoscroll(QMouseEvent* event);
    void postChange();
    bool nudgeKeyPoint(int dx, int dy);

    int hitPointCount() const;
    int hitPoint(QPointF position) const;

    QSize constructionSize_;
    int dragging_ = -1;
    int selectedPoint_ = 0;
    int selectedPointEdit_ = 0;
    int keyPoint_ = -1;
    QPointer<QMenu> cm_;
    QPointer<QMenu> cms_;
    std::unique_ptr<TransferFunction> model_;
    std::vector<QRectF> cursorRects_;
    HistogramSilhouette histogram_;
    QString pendingEditName_;
};
