#pragma once

// Helpers for the editor tests: the mouse in the editor's own (bottom-up)
// coordinates (MouseEvents.h), a recorder of posted notifications and a
// compact text form of point lists for readable comparisons.

#include "MouseEvents.h"
#include "NotificationCenter.h"
#include "TransferFunction.h"
#include "TransferFunctionView.h"

#include <QStringList>
#include <initializer_list>
#include <memory>
#include <vector>

namespace editortest {

inline QString transferFunctionChanged()
{
    return QStringLiteral("TransferFunctionChanged");
}

// Records every post of one notification name, with its object.
class PostRecorder {
public:
    explicit PostRecorder(QString name = transferFunctionChanged())
    {
        NotificationCenter::defaultCenter().addObserver(
            this, name, [this](const Notification& n) { objects_.push_back(n.object); });
    }
    ~PostRecorder() { NotificationCenter::defaultCenter().removeObserver(this); }
    PostRecorder(const PostRecorder&) = delete;
    PostRecorder& operator=(const PostRecorder&) = delete;

    int count() const { return int(objects_.size()); }
    int countFrom(const void* object) const
    {
        int n = 0;
        for (const void* o : objects_)
            n += o == object ? 1 : 0;
        return n;
    }
    void clear() { objects_.clear(); }

private:
    std::vector<const void*> objects_;
};

inline TransferFunctionPoint point(int x, int y, Rgba color = {1, 1, 1, 1})
{
    return {x, y, color};
}

inline std::shared_ptr<TransferFunction::PointList>
makeList(std::initializer_list<TransferFunctionPoint> points)
{
    return std::make_shared<TransferFunction::PointList>(points);
}

// "(x,y) (x,y) ..." with the integer readings.
inline QString describe(const TransferFunction::PointList& list)
{
    QStringList parts;
    for (const TransferFunctionPoint& p : list)
        parts << QStringLiteral("(%1,%2)").arg(p.intX()).arg(p.intY());
    return parts.join(QLatin1Char(' '));
}

// The editor's mouse helpers (MouseEvents.h), by the names its tests use.
using mousetest::drag;
using mousetest::hover;
using mousetest::press;
using mousetest::release;

} // namespace editortest
