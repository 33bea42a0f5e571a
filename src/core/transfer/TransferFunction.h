#pragma once

#include "EditorSize.h"
#include "Gradient.h"
#include "Rgba.h"
#include "TransferFunctionPoint.h"

#include <memory>
#include <optional>
#include <vector>

// A transfer function: an ordered list of control points in the pixel space
// of its editor, mapping a position t (0 at the editor's left edge, 1 at its
// right edge) to a colour and an opacity. The editor's size is read anew at
// every call, never cached; the list is never rescaled.
//
// The editing rules live here, so that an editor only turns its events into
// the calls below. Indexes name points in the list as it is at the call; an
// index that names none (negative, or past a list that shrank or was
// replaced) is refused and changes nothing.
class TransferFunction {
public:
    using PointList = std::vector<TransferFunctionPoint>;

    // What an edit of an existing point did.
    enum class EditResult {
        Refused,   // the index named no point
        Unchanged, // the point was there and stays as it was
        Changed,
    };

    // `size` is a non-owning reference and must outlive this object. The
    // four default points are made from the size at this moment; the
    // restricted variant (`cantChangeOpacity`) keeps every height at half the
    // editor.
    TransferFunction(const EditorSize& size, bool cantChangeOpacity);

    // The default list for an editor of `width` × `height`.
    static PointList defaultPoints(float width, float height, bool cantChangeOpacity);

    // The list itself, shared: whoever changes it changes this function.
    std::shared_ptr<PointList> points() const { return points_; }
    // Shares the given list without copying or checking it; a null list is
    // taken as an empty one.
    void setPoints(std::shared_ptr<PointList> points);

    bool cantChangeOpacity() const { return cantChangeOpacity_; }
    const EditorSize& size() const { return size_; }

    bool hasPoint(int index) const;
    // The first and the last point: they keep their x, and the editor's
    // menus offer no erasure for them.
    bool isEndPoint(int index) const;

    // Inserts a white point at (x, y), both truncated toward zero, into the
    // first gap between neighbours whose integer x lie strictly either side
    // of x. The restricted variant takes trunc(0.5 × height) instead of y;
    // y is not clamped. Returns the new point's index, or nothing when no
    // pair of neighbours surrounds x.
    std::optional<int> insertPoint(double x, double y);

    // Moves a point toward (x, y). An inner point takes trunc(x) only when x
    // lies strictly between its neighbours' integer x, else it keeps its x;
    // the first and last point always keep theirs. y, in single precision,
    // is clamped to [0, height] and truncated; the restricted variant never
    // changes y. A coordinate that is set becomes a whole number.
    EditResult movePoint(int index, double x, double y);

    EditResult recolourPoint(int index, const Rgba& color);

    // Removes the point, an end point too: keeping the ends is the menus'
    // part. Returns whether a point was removed.
    bool erasePoint(int index);

    // One stop per point in list order, at "x" / width, with the point's colour.
    Gradient getGradient() const;

    // The colour at t: red, green and blue from the gradient, the opacity from
    // the polyline through the points' heights divided by the editor height,
    // unclamped. Opaque white where no segment holds t (outside the points,
    // NaN, fewer than two points).
    Rgba colorAtLocation(float t) const;

private:
    const EditorSize& size_;
    bool cantChangeOpacity_;
    std::shared_ptr<PointList> points_;
};
