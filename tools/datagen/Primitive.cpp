/*
 * Evaluates signed distances to a handful of base shapes and bounds them with boxes. The named
 * constructors pack each shape's dimensions into the same few slots, whose meaning depends on the
 * kind, so a constructor, its distance function and its case in the bounds must change together. A
 * query may warp the point, measures the base shape, then applies shell, clips and fuzz to the
 * resulting number. The box follows the same modifiers, except that clips only remove material and
 * leave it as it is.
 */
#include "Primitive.h"

#include "Trig.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond this depth past the fuzz amplitude the noise is not evaluated; the
// density profiles are flat there (shells are thinner than this).
constexpr double kFuzzReach = 8.0;

double clamp01(double t)
{
    return std::clamp(t, 0.0, 1.0);
}

double length2(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

} // namespace

Primitive::Primitive(Kind kind, Vec3 a, Vec3 b, double r0, double r1, double r2, double r3)
    : kind_(kind), a_(a), b_(b), r0_(r0), r1_(r1), r2_(r2), r3_(r3)
{
}

Primitive Primitive::sphere(Vec3 centre, double radius)
{
    return Primitive(Kind::Sphere, centre, {}, radius, 0.0);
}

Primitive Primitive::roundCone(Vec3 a, Vec3 b, double radiusA, double radiusB)
{
    return Primitive(Kind::RoundCone, a, b, radiusA, radiusB);
}

Primitive Primitive::ellipsoid(Vec3 centre, Vec3 radii)
{
    return Primitive(Kind::Ellipsoid, centre, radii, 0.0, 0.0);
}

Primitive Primitive::superellipsoid(Vec3 centre, Vec3 radii)
{
    return Primitive(Kind::Superellipsoid, centre, radii, 0.0, 0.0);
}

Primitive Primitive::verticalCone(Vec3 base, double height, double baseRadius, double topRadius)
{
    // Here r0_ holds the full height, not a radius; the base and top radii follow in r1_ and r2_.
    return Primitive(Kind::VerticalCone, base, {}, height, baseRadius, topRadius);
}

Primitive Primitive::torus(Vec3 centre, double majorRadius, double minorRadius)
{
    return Primitive(Kind::Torus, centre, {}, majorRadius, minorRadius);
}

Primitive Primitive::star(Vec3 centre, double outerRadius, double innerRatio, double halfThickness,
                          double rounding)
{
    return Primitive(Kind::Star, centre, {}, outerRadius, innerRatio, halfThickness, rounding);
}

Primitive& Primitive::shelled(double halfThickness)
{
    shell_ = halfThickness;
    return *this;
}

Primitive& Primitive::clipped(Vec3 normal, double offset)
{
    // Planes accumulate, whereas a second call to another modifier replaces its earlier setting.
    clips_.push_back({normal, offset});
    return *this;
}

Primitive& Primitive::lobed(int count, double amplitude, double phase)
{
    // Storing the phase as cosine and sine lets warpLobes use the angle-sum formula without
    // trigonometry per voxel.
    lobes_ = Lobes{count, amplitude, Trig::cos(phase), Trig::sin(phase)};
    return *this;
}

Primitive& Primitive::fuzzed(std::uint64_t seed, double amplitude, double frequency, int octaves)
{
    fuzz_ = Fuzz{Noise(seed), amplitude, frequency, octaves};
    return *this;
}

double Primitive::distance(Vec3 p) const
{
    // Only the base shape sees the warped point; clips and fuzz below use p itself, so cutting
    // planes stay flat on a lobed shape.
    double d = shapeDistance(lobes_ ? warpLobes(p) : p);
    if (shell_ > 0.0)
        d = std::fabs(d) - shell_;
    // Taking the maximum intersects with each half-space. Since the shell is already formed, a cut
    // opens it and shows the hollow; clipping first would give the cut a wall of its own.
    for (const Plane& plane : clips_)
        d = std::max(d, Vec3::dot(plane.normal, p) - plane.offset);
    // Fractal noise stays within ±1, so a skipped point is at least 8 voxels from the displaced
    // surface and its sign could not have changed.
    if (fuzz_ && std::fabs(d) < fuzz_->amplitude + kFuzzReach)
        d += fuzz_->amplitude * fuzz_->noise.fractal(p * fuzz_->frequency, fuzz_->octaves);
    return d;
}

Vec3 Primitive::warpLobes(Vec3 p) const
{
    const double dx = p.x - a_.x;
    const double dy = p.y - a_.y;
    const double rho = length2(dx, dy);
    // The angle is undefined on the axis, and scaling about the axis would leave such a point in
    // place anyway.
    if (rho < 1e-9)
        return p;
    // cos(nθ) and sin(nθ) from the Chebyshev recurrences on cos θ, so no
    // angle (and no library trigonometry) is computed per voxel.
    const double c = dx / rho;
    const double s = dy / rho;
    double tPrev = 1.0, t = c;       // T0, T1
    double uPrev = 1.0, u = 2.0 * c; // U0, U1
    // Ends with t = T(count) and uPrev = U(count−1). For count = 2 one pass gives 2c² − 1 and 2c;
    // for count = 1 the starting values already fit.
    for (int n = 1; n < lobes_->count; ++n) {
        const double tNext = 2.0 * c * t - tPrev;
        const double uNext = 2.0 * c * u - uPrev;
        tPrev = t;
        t = tNext;
        uPrev = u;
        u = uNext;
    }
    const double cosN = t;
    const double sinN = s * uPrev; // sin(nθ) = sin θ · U(n−1)(cos θ)
    const double wave = cosN * lobes_->cosPhase - sinN * lobes_->sinPhase;
    // Shrinking the point enlarges the shape: with amplitude 0.14, a point 11.4 out at a lobe's
    // peak is measured as if at 10, so a radius of 10 appears as 11.4. An amplitude below 1 keeps
    // the divisor positive.
    const double scale = 1.0 / (1.0 + lobes_->amplitude * wave);
    return {a_.x + dx * scale, a_.y + dy * scale, p.z};
}

double Primitive::shapeDistance(Vec3 p) const
{
    switch (kind_) {
    case Kind::Sphere:
        return Vec3::length(p - a_) - r0_;
    case Kind::RoundCone:
        return roundConeDistance(p);
    case Kind::Ellipsoid:
        return ellipsoidDistance(p);
    case Kind::Superellipsoid:
        return superellipsoidDistance(p);
    case Kind::VerticalCone:
        return verticalConeDistance(p);
    case Kind::Torus:
        return torusDistance(p);
    case Kind::Star:
        return starDistance(p);
    }
    // Reached only if kind_ matches no case; the huge distance then counts as far outside.
    return 1e30;
}

double Primitive::roundConeDistance(Vec3 p) const
{
    // Exact distance to a round cone (after Inigo Quilez's formulation).
    const Vec3 ba = b_ - a_;
    const double l2 = Vec3::dot(ba, ba);
    const double rr = r0_ - r1_;
    const double a2 = l2 - rr * rr;
    // The ends must be distinct points, as this divides by their squared separation.
    const double il2 = 1.0 / l2;
    const Vec3 pa = p - a_;
    const double y = Vec3::dot(pa, ba);
    const double z = y - l2;
    // The offset from the axis is kept multiplied by l2 to avoid early divisions; il2 in the
    // returns removes that factor.
    const Vec3 side = pa * l2 - ba * y;
    const double x2 = Vec3::dot(side, side);
    const double y2 = y * y * l2;
    const double z2 = z * z * l2;
    const double k = (rr > 0.0 ? 1.0 : rr < 0.0 ? -1.0 : 0.0) * rr * rr * x2;
    const double signZ = z > 0.0 ? 1.0 : z < 0.0 ? -1.0 : 0.0;
    const double signY = y > 0.0 ? 1.0 : y < 0.0 ? -1.0 : 0.0;
    // Beyond the cone's end at b_ the nearest surface is that end's sphere; the next test does the
    // same for a_, and the rest belongs to the slanted side. For a capsule k is 0, so the tests
    // reduce to z > 0 and y < 0.
    if (signZ * a2 * z2 > k)
        return std::sqrt(x2 + z2) * il2 - r1_;
    if (signY * a2 * y2 < k)
        return std::sqrt(x2 + y2) * il2 - r0_;
    return (std::sqrt(x2 * a2 * il2) + y * rr) * il2 - r0_;
}

double Primitive::ellipsoidDistance(Vec3 p) const
{
    const Vec3 q = p - a_;
    const Vec3 r = b_;
    const double k0 = Vec3::length({q.x / r.x, q.y / r.y, q.z / r.z});
    const double k1 = Vec3::length({q.x / (r.x * r.x), q.y / (r.y * r.y), q.z / (r.z * r.z)});
    const double deepest = -std::min({r.x, r.y, r.z});
    // At the centre both lengths vanish and the quotient below would be 0/0.
    if (k1 < 1e-12)
        return deepest;
    // For equal radii this reduces to the exact |q| − r. The floor matters inside long shapes:
    // with radii 10, 4 and 4, points near the centre along x would yield almost −10, though the
    // surface is never more than 4 away.
    return std::max(k0 * (k0 - 1.0) / k1, deepest);
}

double Primitive::superellipsoidDistance(Vec3 p) const
{
    // Level set F = 1 of F = ((u² + w²)² + v⁴)^¼: quartic along y, elliptic
    // across it. The estimate (F − 1) / |∇F| is exact on the axes and close
    // near the surface.
    const Vec3 q = p - a_;
    const double u = q.x / b_.x;
    const double v = q.y / b_.y;
    const double w = q.z / b_.z;
    const double across = u * u + w * w;
    const double g = across * across + v * v * v * v;
    const double f = std::sqrt(std::sqrt(g));
    const double deepest = -std::min({b_.x, b_.y, b_.z});
    if (f < 1e-9)
        return deepest;
    const double f3 = f * f * f;
    // The derivative of g along x is 4·across·u / b_.x; its 4 cancels against the ¼ of the fourth
    // root, leaving f³ in the divisor.
    const double gx = across * u / (b_.x * f3);
    const double gy = v * v * v / (b_.y * f3);
    const double gz = across * w / (b_.z * f3);
    const double gradient = std::sqrt(gx * gx + gy * gy + gz * gz);
    if (gradient < 1e-12)
        return deepest;
    return std::max((f - 1.0) / gradient, deepest);
}

double Primitive::verticalConeDistance(Vec3 p) const
{
    // Exact capped-cone distance in the (radius, height) half-plane.
    const double h = 0.5 * r0_;
    const double rb = r1_;
    const double rt = r2_;
    const double qx = length2(p.x - a_.x, p.y - a_.y);
    // Height is measured from mid-height, while a_ sits at the base.
    const double qy = p.z - (a_.z + h);
    const double k1x = rt, k1y = h;
    const double k2x = rt - rb, k2y = 2.0 * h;
    // The vector (cax, cay) leads to the nearer end disc; cax is 0 for points straight above or
    // below it.
    const double cax = qx - std::min(qx, qy < 0.0 ? rb : rt);
    const double cay = std::fabs(qy) - h;
    const double t = clamp01(((k1x - qx) * k2x + (k1y - qy) * k2y) / (k2x * k2x + k2y * k2y));
    // The vector (cbx, cby) leads to the closest point of the slanted side, where t runs from 0 at
    // the top edge to 1 at the bottom edge.
    const double cbx = qx - k1x + k2x * t;
    const double cby = qy - k1y + k2y * t;
    // Inside means both within the slanted side and between the end planes. At the middle of a
    // cylinder of radius 5 and height 10, both candidates are 5 and the result is −5.
    const double sign = (cbx < 0.0 && cay < 0.0) ? -1.0 : 1.0;
    return sign * std::sqrt(std::min(cax * cax + cay * cay, cbx * cbx + cby * cby));
}

double Primitive::torusDistance(Vec3 p) const
{
    const double qx = length2(p.x - a_.x, p.y - a_.y) - r0_;
    return length2(qx, p.z - a_.z) - r1_;
}

double Primitive::starDistance(Vec3 p) const
{
    // Exact 2D five-pointed star (after Inigo Quilez), extruded and rounded.
    const double k1x = 0.809016994374947, k1y = -0.587785252292473; // cos, −sin 36°
    const double k2x = -k1x, k2y = k1y;
    // The absolute value and the two conditional reflections fold the plane onto one half of a
    // single point, so one edge stands for all ten.
    double x = std::fabs(p.x - a_.x);
    double y = p.z - a_.z;
    const double r = r0_;
    double t = 2.0 * std::max(k1x * x + k1y * y, 0.0);
    x -= t * k1x;
    y -= t * k1y;
    t = 2.0 * std::max(k2x * x + k2y * y, 0.0);
    x -= t * k2x;
    y -= t * k2y;
    x = std::fabs(x);
    // The tip becomes the origin. The edge then runs along (bax, bay), with h going from 0 at the
    // tip to r at the inner corner, which lies at radius r·r1_: 16 · 0.45 = 7.2.
    y -= r;
    const double bax = r1_ * -k1y;
    const double bay = r1_ * k1x - 1.0;
    const double h = std::clamp((x * bax + y * bay) / (bax * bax + bay * bay), 0.0, r);
    const double ex = x - bax * h;
    const double ey = y - bay * h;
    const double cross = y * bax - x * bay;
    // The side of the edge on which the point lies supplies the sign, positive outside.
    const double d2 = length2(ex, ey) * (cross > 0.0 ? 1.0 : cross < 0.0 ? -1.0 : 0.0);
    const double dy = std::fabs(p.y - a_.y) - r2_;
    const double outside = length2(std::max(d2, 0.0), std::max(dy, 0.0));
    // Inside, the nearer of outline and face counts; outside, the two excesses combine as a right
    // triangle. Subtracting r3_ then grows the solid by that much in all directions, which
    // shapeBounds adds back.
    return std::min(std::max(d2, dy), 0.0) + outside - r3_;
}

Box Primitive::shapeBounds() const
{
    switch (kind_) {
    case Kind::Sphere:
        return Box::around(a_, {r0_, r0_, r0_});
    case Kind::RoundCone: {
        const double r = std::max(r0_, r1_);
        // The larger radius is applied at both ends, so the box may be loose but contains the
        // shape.
        return Box{Vec3::min(a_, b_), Vec3::max(a_, b_)}.expanded(r);
    }
    case Kind::Ellipsoid:
    case Kind::Superellipsoid:
        return Box::around(a_, b_);
    case Kind::VerticalCone: {
        const double r = std::max(r1_, r2_);
        return Box{{a_.x - r, a_.y - r, a_.z}, {a_.x + r, a_.y + r, a_.z + r0_}};
    }
    case Kind::Torus: {
        const double r = r0_ + r1_;
        return Box::around(a_, {r, r, r1_});
    }
    case Kind::Star: {
        const double r = r0_ + r3_;
        return Box::around(a_, {r, r2_ + r3_, r});
    }
    }
    return {};
}

Box Primitive::bounds() const
{
    Box box = shapeBounds();
    if (lobes_) {
        // The warp pushes the outline out by up to the lobe amplitude.
        const double grow = 1.0 + lobes_->amplitude;
        // Only x and y grow, as the warp leaves z alone: a half-width of 76 with amplitude 0.14
        // becomes 86.64. The box is rebuilt around a_, the axis of the warp.
        const double hx = 0.5 * (box.hi.x - box.lo.x) * grow;
        const double hy = 0.5 * (box.hi.y - box.lo.y) * grow;
        box.lo.x = a_.x - hx;
        box.hi.x = a_.x + hx;
        box.lo.y = a_.y - hy;
        box.hi.y = a_.y + hy;
    }
    // A shell reaches its half-thickness outside the original surface; without one, shell_ is 0
    // and this changes nothing.
    box = box.expanded(shell_);
    if (fuzz_)
        box = box.expanded(fuzz_->amplitude);
    return box;
}
