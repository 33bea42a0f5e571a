#pragma once

#include "Vec3.h"

// An axis-aligned box of voxel coordinates, bounds inclusive. An empty box
// has lo above hi on some axis.
struct Box {
    Vec3 lo;
    Vec3 hi;

    bool isEmpty() const { return lo.x > hi.x || lo.y > hi.y || lo.z > hi.z; }
    Box expanded(double margin) const {
        const Vec3 m{margin, margin, margin};
        return {lo - m, hi + m};
    }
    static Box around(Vec3 centre, Vec3 halfExtent) {
        return {centre - halfExtent, centre + halfExtent};
    }
    static Box unite(const Box& a, const Box& b) {
        return {Vec3::min(a.lo, b.lo), Vec3::max(a.hi, b.hi)};
    }
    static Box intersect(const Box& a, const Box& b) {
        return {Vec3::max(a.lo, b.lo), Vec3::min(a.hi, b.hi)};
    }
};
