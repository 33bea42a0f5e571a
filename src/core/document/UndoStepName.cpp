/*
 * Names an edit by comparing the point lists before and after it. An insertion and an erasure are
 * the same test, oneRemoved, with its arguments swapped; lists of equal length are compared index
 * by index. What fits none of these falls through to the general name.
 */
#include "UndoStepName.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// One point more or fewer, everything else in place.
bool oneRemoved(const TransferFunction::PointList& longer,
                const TransferFunction::PointList& shorter)
{
    if (longer.size() != shorter.size() + 1)
        return false;
    std::size_t i = 0;
    while (i < shorter.size() && longer[i] == shorter[i])
        ++i;
    // With longer A B C and shorter A C the loop stops at i = 1, and C is compared with C. When
    // the extra point is the last one, the range is empty and compares equal.
    return std::equal(shorter.begin() + std::ptrdiff_t(i), shorter.end(),
                      longer.begin() + std::ptrdiff_t(i) + 1);
}

} // namespace

QString UndoStepName::forPointEdit(const TransferFunction::PointList& before,
                                   const TransferFunction::PointList& after)
{
    if (oneRemoved(after, before))
        return tr("Insert Point");
    if (oneRemoved(before, after))
        return tr("Erase Point");
    if (before.size() == after.size()) {
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < before.size(); ++i)
            if (!(before[i] == after[i]))
                changed.push_back(i);
        // Identical lists leave this empty and so take the general name.
        if (changed.size() == 1) {
            const TransferFunctionPoint& a = before[changed[0]];
            const TransferFunctionPoint& b = after[changed[0]];
            if (a.x == b.x && a.y == b.y)
                return tr("Change Color");
            if (a.color == b.color)
                return tr("Move Point");
        }
    }
    // A whole list replaced, or several points at once.
    return tr("Change Transfer Function");
}
