#pragma once

#include "EditorSize.h"
#include "Gradient.h"
#include "Rgba.h"
#include "TransferFunctionPoint.h"

#include <memory>
#include <vector>

// A transfer function: an ordered list of control points in the pixel space
// of its editor, mapping a position t (0 at the editor's left edge, 1 at its
// right edge) to a colour and an opacity. The editor's size is read anew at
// every call, never cached; the list is never rescaled.
class TransferFunction {
public:
    using PointList = std::vector<TransferFunctionPoint>;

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
