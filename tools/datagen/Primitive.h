#pragma once

#include "Box.h"
#include "Noise.h"
#include "Vec3.h"

#include <cstdint>
#include <optional>
#include <vector>

// One solid shape given by a signed distance in voxels (negative inside),
// with its bounding box so that a voxel only evaluates the shapes near it.
// Shapes are built by the named constructors and refined by the modifiers,
// which apply in a fixed order: lobes warp space, then the base shape, then
// the shell, the clipping half-spaces and finally the fuzz.
//
// The distances are exact for the sphere, round cone, cone, torus and star,
// and first-order estimates for the ellipsoid and superellipsoid; every one
// is accurate within a few voxels of the surface, which is all the density
// profile looks at.
class Primitive {
  public:
    static Primitive sphere(Vec3 centre, double radius);
    // A cone with spherical caps of radius `radiusA` at `a` and `radiusB` at
    // `b`; equal radii give a capsule.
    static Primitive roundCone(Vec3 a, Vec3 b, double radiusA, double radiusB);
    // Axis-aligned ellipsoid.
    static Primitive ellipsoid(Vec3 centre, Vec3 radii);
    // Axis-aligned shape that is a rounded rectangle seen along x or z (a
    // quartic superellipse along y) and an ellipse in its sections across y:
    // the domed, blunt-ended body plates of a beetle lying along y.
    static Primitive superellipsoid(Vec3 centre, Vec3 radii);
    // Frustum around the vertical axis through `base`, from base.z up to
    // base.z + height.
    static Primitive verticalCone(Vec3 base, double height, double baseRadius, double topRadius);
    // Torus around the vertical axis through `centre`.
    static Primitive torus(Vec3 centre, double majorRadius, double minorRadius);
    // Five-pointed star in the x/z plane, one point up (+z), extruded along y
    // by ±halfThickness and rounded by `rounding`.
    static Primitive star(Vec3 centre, double outerRadius, double innerRatio, double halfThickness,
                          double rounding);

    // Keeps only the surface layer: |d| − halfThickness.
    Primitive& shelled(double halfThickness);
    // Keeps the half-space dot(normal, p) ≤ offset; `normal` must be unit length.
    Primitive& clipped(Vec3 normal, double offset);
    // Scales the horizontal distance from the vertical axis through the
    // shape's centre by 1 + amplitude·cos(count·θ + phase): lobes like the
    // branch tips of a tree tier. Amplitude below 1.
    Primitive& lobed(int count, double amplitude, double phase);
    // Displaces the surface by amplitude·fractal noise at `frequency`
    // features per voxel, within `amplitude` + 8 voxels of the surface only.
    Primitive& fuzzed(std::uint64_t seed, double amplitude, double frequency, int octaves);

    double distance(Vec3 p) const;
    // Every point with a negative distance lies inside.
    Box bounds() const;

  private:
    enum class Kind { Sphere, RoundCone, Ellipsoid, Superellipsoid, VerticalCone, Torus, Star };

    struct Plane {
        Vec3 normal;
        double offset;
    };
    struct Lobes {
        int count;
        double amplitude;
        double cosPhase;
        double sinPhase;
    };
    struct Fuzz {
        Noise noise;
        double amplitude;
        double frequency;
        int octaves;
    };

    Primitive(Kind kind, Vec3 a, Vec3 b, double r0, double r1, double r2 = 0.0, double r3 = 0.0);

    double shapeDistance(Vec3 p) const;
    double roundConeDistance(Vec3 p) const;
    double ellipsoidDistance(Vec3 p) const;
    double superellipsoidDistance(Vec3 p) const;
    double verticalConeDistance(Vec3 p) const;
    double torusDistance(Vec3 p) const;
    double starDistance(Vec3 p) const;
    Vec3 warpLobes(Vec3 p) const;
    Box shapeBounds() const;

    Kind kind_;
    Vec3 a_; // centre, first end or cone base
    Vec3 b_; // second end or radii
    double r0_;
    double r1_;
    double r2_;
    double r3_;
    double shell_ = 0.0;
    std::vector<Plane> clips_;
    std::optional<Lobes> lobes_;
    std::optional<Fuzz> fuzz_;
};
