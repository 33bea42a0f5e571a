#pragma once

#include <algorithm>
#include <cmath>

// A point or direction in voxel coordinates (voxel (i, j, k) sits at
// (i, j, k)). Double precision: the shapes are evaluated far from the origin
// and the exact round-cone distance squares lengths of up to ~10⁴.
struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
    friend Vec3 operator*(double s, Vec3 a) { return a * s; }

    static double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static double length(Vec3 a) { return std::sqrt(dot(a, a)); }
    static Vec3 min(Vec3 a, Vec3 b) {
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    }
    static Vec3 max(Vec3 a, Vec3 b) {
        return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    }
    static Vec3 abs(Vec3 a) { return {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)}; }
    // Linear interpolation, t = 0 gives a.
    static Vec3 mix(Vec3 a, Vec3 b, double t) { return a + (b - a) * t; }
};
