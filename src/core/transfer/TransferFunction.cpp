#include "TransferFunction.h"

#include "Truncation.h"

#include <utility>

namespace {

constexpr std::size_t kInitialCapacity = 10;

// The opacity of segment [left, right] at t, all in single precision with the
// grouping below. A segment of zero width (two points at one x, chosen only
// when t is exactly there) would divide 0 by 0; it takes the right point's
// height, as t at the end of any other segment does.
float segmentOpacity(const TransferFunctionPoint& left, const TransferFunctionPoint& right, float a,
                     float b, float t, float height)
{
    if (a == b)
        return right.floatY() / height;
    const float inv = 1.0f / (b - a);
    return (left.floatY() * ((b - t) * inv) + right.floatY() * ((t - a) * inv)) / height;
}

// Strictly between two integer readings of "x".
bool strictlyBetween(std::int32_t left, double x, std::int32_t right)
{
    return double(left) < x && x < double(right);
}

// The height a drag gives: the pointer's y in single precision, clamped to
// [0, height], truncated.
std::int32_t draggedHeight(double y, float height)
{
    const float py = float(y);
    if (py < 0.0f)
        return 0;
    if (py > height)
        return truncToInt32(double(height));
    return truncToInt32(double(py));
}

// Sets `c` to a whole number; returns whether that changed it (a real of the
// same value counts as a change, since it is stored differently).
bool assignWhole(PointCoordinate& c, std::int32_t value)
{
    const PointCoordinate whole(value);
    if (c == whole)
        return false;
    c = whole;
    return true;
}

} // namespace

TransferFunction::TransferFunction(const EditorSize& size, bool cantChangeOpacity)
    : size_(size), cantChangeOpacity_(cantChangeOpacity),
      points_(std::make_shared<PointList>(
          defaultPoints(size.width(), size.height(), cantChangeOpacity)))
{
}

TransferFunction::PointList TransferFunction::defaultPoints(float width, float height,
                                                            bool cantChangeOpacity)
{
    // The thirds are taken in double precision from the single-precision
    // width, twice the width being formed in single precision first.
    const std::int32_t half = truncToInt32(0.5 * double(height));
    const float twoWidths = width + width;
    const std::int32_t third = truncToInt32(double(width) / 3.0);
    const std::int32_t twoThirds = truncToInt32(double(twoWidths) / 3.0);
    const std::int32_t right = truncToInt32(double(width));
    const std::int32_t top = truncToInt32(double(height));

    PointList list;
    list.reserve(kInitialCapacity);
    list.push_back({0, cantChangeOpacity ? half : 0, {0, 0, 0, 1}});
    list.push_back({third, half, {0.3f, 0.4f, 0.2f, 1}});
    list.push_back({twoThirds, half, {0.7f, 0.5f, 0.6f, 1}});
    list.push_back({right, cantChangeOpacity ? half : top, {1, 1, 1, 1}});
    return list;
}

void TransferFunction::setPoints(std::shared_ptr<PointList> points)
{
    points_ = points ? std::move(points) : std::make_shared<PointList>();
}

bool TransferFunction::hasPoint(int index) const
{
    return index >= 0 && std::size_t(index) < points_->size();
}

bool TransferFunction::isEndPoint(int index) const
{
    return hasPoint(index) && (index == 0 || std::size_t(index) == points_->size() - 1);
}

std::optional<int> TransferFunction::insertPoint(double x, double y)
{
    PointList& list = *points_;
    for (std::size_t j = 1; j < list.size(); ++j) {
        if (!strictlyBetween(list[j - 1].intX(), x, list[j].intX()))
            continue;
        const std::int32_t height =
            cantChangeOpacity_ ? truncToInt32(0.5 * double(size_.height())) : truncToInt32(y);
        list.insert(list.begin() + std::ptrdiff_t(j),
                    TransferFunctionPoint{truncToInt32(x), height, Rgba{1, 1, 1, 1}});
        return int(j);
    }
    return std::nullopt;
}

TransferFunction::EditResult TransferFunction::movePoint(int index, double x, double y)
{
    if (!hasPoint(index))
        return EditResult::Refused;
    PointList& list = *points_;
    const std::size_t i = std::size_t(index);
    TransferFunctionPoint& point = list[i];
    bool changed = false;
    if (!isEndPoint(index) && strictlyBetween(list[i - 1].intX(), x, list[i + 1].intX()))
        changed = assignWhole(point.x, truncToInt32(x));
    if (!cantChangeOpacity_)
        changed = assignWhole(point.y, draggedHeight(y, size_.height())) || changed;
    return changed ? EditResult::Changed : EditResult::Unchanged;
}

TransferFunction::EditResult TransferFunction::recolourPoint(int index, const Rgba& color)
{
    if (!hasPoint(index))
        return EditResult::Refused;
    Rgba& current = (*points_)[std::size_t(index)].color;
    if (current == color)
        return EditResult::Unchanged;
    current = color;
    return EditResult::Changed;
}

bool TransferFunction::erasePoint(int index)
{
    if (!hasPoint(index))
        return false;
    points_->erase(points_->begin() + index);
    return true;
}

Gradient TransferFunction::getGradient() const
{
    const float width = size_.width();
    std::vector<Gradient::Stop> stops;
    stops.reserve(points_->size());
    for (const TransferFunctionPoint& p : *points_)
        stops.push_back({p.floatX() / width, p.color});
    return Gradient(std::move(stops));
}

Rgba TransferFunction::colorAtLocation(float t) const
{
    const Rgba rgb = getGradient().colorAt(t);
    const PointList& list = *points_;
    const float width = size_.width();
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        const float a = list[i].floatX() / width;
        const float b = list[i + 1].floatX() / width;
        if (a <= t && t <= b) {
            const float alpha = segmentOpacity(list[i], list[i + 1], a, b, t, size_.height());
            return {rgb.r, rgb.g, rgb.b, alpha};
        }
    }
    return {1, 1, 1, 1};
}
