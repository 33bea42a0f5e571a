#include "BeetleGenerator.h"

#include "Material.h"
#include "Part.h"
#include "Primitive.h"
#include "Trig.h"

#include <cmath>

namespace {

// The body's mid-line and the height of its centre; everything else is laid
// out as offsets (dx across, y along the body, dz up) from them.
constexpr double kMidX = 138.0;
constexpr double kBodyZ = 90.0;

constexpr std::uint64_t kNoiseSeed = 0x57a6bee71e277ULL;
constexpr double kNoiseAmplitude = 0.015;

const Material kCuticle{3000.0, 1100.0, 3.0};
const Material kPronotum{3150.0, 1200.0, 3.5};
const Material kHeadCapsule{3250.0, 1000.0, 3.5};
const Material kElytron = Material::solid(3250.0);
const Material kRidge = Material::solid(3650.0);
const Material kEye{4050.0, 3500.0, 2.0};
const Material kMandible{3450.0, 2300.0, 2.5};
const Material kMandibleTip{3990.0, 3500.0, 2.0};
const Material kLeg{3100.0, 1350.0, 1.8};
const Material kClaw = Material::solid(3850.0);
const Material kAntenna{3200.0, 2000.0, 1.2};
const Material kGut{1480.0, 1320.0, 1.5};
const Material kMuscle = Material::solid(1380.0);

// A polyline of round cones through `points` with the given radii.
void addChain(Part& part, const std::vector<Vec3>& points, const std::vector<double>& radii)
{
    for (std::size_t n = 0; n + 1 < points.size(); ++n)
        part.add(Primitive::roundCone(points[n], points[n + 1], radii[n], radii[n + 1]));
}

} // namespace

Vec3 BeetleGenerator::at(double side, double dx, double y, double dz)
{
    return {kMidX + side * dx, y, kBodyZ + dz};
}

DensityVolume BeetleGenerator::generate() const
{
    DensityVolume volume(kX, kY, kZ);
    addTrunk(volume);
    addElytra(volume);
    addHead(volume);
    addInnerOrgans(volume);
    for (double side : {-1.0, 1.0}) {
        addMandible(volume, side);
        addAntenna(volume, side);
        for (const LegPlan& plan : legPlans())
            addLeg(volume, plan, side);
    }
    volume.addNoise(kNoiseSeed, kNoiseAmplitude);
    return volume;
}

void BeetleGenerator::addTrunk(DensityVolume& volume) const
{
    Part abdomen(kCuticle);
    abdomen.add(Primitive::superellipsoid(at(1, 0, 70, 0), {44, 56, 24}));
    volume.add(abdomen);

    // The mesothorax: the narrow waist between pronotum and elytra.
    Part waist(kCuticle);
    waist.add(Primitive::ellipsoid(at(1, 0, 130, -3), {27, 10, 19}));
    volume.add(waist);

    Part pronotum(kPronotum);
    pronotum.add(Primitive::superellipsoid(at(1, 0, 150, 2), {45, 19, 23}));
    volume.add(pronotum);

    // Thickened lateral margins of the pronotum.
    for (double side : {-1.0, 1.0}) {
        Part rim(kRidge);
        addChain(rim, {at(side, 42, 136, 1), at(side, 45.5, 150, 2), at(side, 42, 164, 1)},
                 {1.8, 2.3, 1.8});
        volume.add(rim);
    }
}

void BeetleGenerator::addElytra(DensityVolume& volume) const
{
    const Vec3 centre = at(1, 0, 70, 1);
    const Vec3 radii{47.5, 59, 28};
    for (double side : {-1.0, 1.0}) {
        // A shell over the abdomen, open below, split along the mid-line by
        // a narrow seam.
        Part elytron(kElytron);
        elytron.add(Primitive::superellipsoid(centre, radii)
                        .shelled(2.2)
                        .clipped({0, 0, -1}, -(kBodyZ - 8.0))
                        .clipped({-side, 0, 0}, -(side * kMidX + 1.0)));
        volume.add(elytron);

        // The raised sutural ridge beside the seam, following the dome.
        Part suture(kRidge);
        std::vector<Vec3> points;
        std::vector<double> radiiAlong;
        for (int n = 0; n <= 12; ++n) {
            const double y = 16.0 + n * 9.0;
            const double v = (y - centre.y) / radii.y;
            const double top = radii.z * std::sqrt(std::sqrt(std::max(0.0, 1.0 - v * v * v * v)));
            points.push_back(at(side, 2.8, y, 1.0 + top + 0.8));
            radiiAlong.push_back(1.9);
        }
        addChain(suture, points, radiiAlong);
        volume.add(suture);
    }

    // The scutellum: the small plate between the elytra's front corners.
    Part scutellum(kRidge);
    scutellum.add(Primitive::ellipsoid(at(1, 0, 127, 21), {5, 5, 3.5}));
    volume.add(scutellum);
}

void BeetleGenerator::addHead(DensityVolume& volume) const
{
    Part neck(kCuticle);
    neck.add(Primitive::ellipsoid(at(1, 0, 170, 0), {24, 6, 15}));
    volume.add(neck);

    Part head(kHeadCapsule);
    head.add(Primitive::superellipsoid(at(1, 0, 186, 1), {40, 15, 17}));
    volume.add(head);

    // The transverse ridge over the front of the head.
    Part brow(kRidge);
    addChain(brow, {at(-1, 26, 196, 13), at(1, 0, 198, 15), at(1, 26, 196, 13)}, {1.8, 2.2, 1.8});
    volume.add(brow);

    for (double side : {-1.0, 1.0}) {
        Part eye(kEye);
        eye.add(Primitive::sphere(at(side, 38, 188, 3), 6.5));
        volume.add(eye);
    }
}

void BeetleGenerator::addInnerOrgans(DensityVolume& volume) const
{
    // The gut winds along the abdomen.
    Part gut(kGut);
    std::vector<Vec3> points;
    std::vector<double> radii;
    for (int n = 0; n <= 16; ++n) {
        const double t = n / 16.0;
        points.push_back(at(1, 6.0 * Trig::sin(2.6 * Trig::kPi * t), 126.0 - 100.0 * t,
                            -5.0 + 2.0 * Trig::sin(Trig::kPi * t)));
        radii.push_back(5.0 + 3.0 * Trig::sin(Trig::kPi * t));
    }
    addChain(gut, points, radii);
    volume.add(gut);

    Part muscles(kMuscle, 4.0);
    for (double side : {-1.0, 1.0})
        muscles.add(Primitive::ellipsoid(at(side, 15, 150, 0), {12, 11, 14}));
    volume.add(muscles);

    Part brain(kMuscle);
    brain.add(Primitive::ellipsoid(at(1, 0, 184, 2), {14, 7, 8}));
    volume.add(brain);
}

void BeetleGenerator::addMandible(DensityVolume& volume, double side) const
{
    // Antler-like: out, forward and back in towards the mid-line, with an
    // inner tooth halfway and a forked tip.
    Part beam(kMandible, 1.5);
    addChain(beam,
             {at(side, 22, 196, 0), at(side, 33, 212, 2), at(side, 40, 230, 5),
              at(side, 39, 246, 8), at(side, 31, 258, 10)},
             {7.5, 6.8, 6.0, 5.0, 4.0});
    beam.add(Primitive::roundCone(at(side, 39, 232, 5), at(side, 30, 238, 6), 4.2, 2.8));
    volume.add(beam);

    Part tips(kMandibleTip, 1.0);
    addChain(tips, {at(side, 31, 258, 10), at(side, 21, 264, 11), at(side, 14, 266, 10)},
             {4.0, 3.0, 1.5});
    tips.add(Primitive::roundCone(at(side, 31, 258, 10), at(side, 30, 268, 13), 3.4, 1.5));
    tips.add(Primitive::roundCone(at(side, 30, 238, 6), at(side, 25, 242, 6), 2.8, 1.4));
    volume.add(tips);
}

void BeetleGenerator::addAntenna(DensityVolume& volume, double side) const
{
    // A long scape, the elbow, a beaded funicle and a comb-like club.
    Part scape(kAntenna);
    const Vec3 base = at(side, 34, 195, 6);
    const Vec3 elbow = at(side, 55, 203, 11);
    scape.add(Primitive::roundCone(base, elbow, 2.8, 2.3));
    volume.add(scape);

    Part funicle(kAntenna);
    const Vec3 end = at(side, 63, 226, 10);
    funicle.add(Primitive::roundCone(elbow, end, 1.5, 1.5));
    for (int n = 1; n <= 5; ++n)
        funicle.add(Primitive::sphere(Vec3::mix(elbow, end, n / 5.0), 2.2));
    volume.add(funicle);

    // Lamellae sticking out sideways from the last segments.
    Part club(kAntenna);
    for (int n = 0; n < 4; ++n)
        club.add(Primitive::ellipsoid(at(side, 67, 229.0 + 3.4 * n, 10), {4.5, 1.3, 2.8}));
    club.add(Primitive::roundCone(end, at(side, 64, 240, 10), 1.6, 1.4));
    volume.add(club);
}

std::vector<BeetleGenerator::LegPlan> BeetleGenerator::legPlans()
{
    // Front legs reach forward, middle legs out, hind legs back; each femur
    // rises a little from the coxa and each tibia slopes down to the ground.
    return {
        {{{14, 150, -18}, {24, 154, -24}, {54, 168, -20}, {78, 196, -44}, {86, 213, -50}},
         {6.0, 5.5, 4.5, 3.0, 2.0},
         3},
        {{{18, 128, -20}, {28, 127, -26}, {60, 122, -18}, {86, 108, -44}, {99, 96, -50}},
         {5.5, 5.0, 4.2, 2.8, 2.0},
         2},
        {{{20, 108, -24}, {30, 104, -30}, {60, 86, -22}, {80, 56, -46}, {88, 37, -50}},
         {5.5, 5.0, 4.2, 2.8, 2.0},
         2},
    };
}

void BeetleGenerator::addLeg(DensityVolume& volume, const LegPlan& plan, double side) const
{
    Vec3 joint[5];
    for (int n = 0; n < 5; ++n)
        joint[n] = at(side, plan.joints[n].x, plan.joints[n].y, plan.joints[n].z);
    // Coxa, femur and tibia are separate parts, so the joints between them
    // show as seams.
    for (int n = 0; n < 3; ++n) {
        Part segment(kLeg);
        segment.add(Primitive::roundCone(joint[n], joint[n + 1], plan.radii[n], plan.radii[n + 1]));
        volume.add(segment);
    }
    // Teeth along the outer edge of the tibia.
    Part teeth(kLeg, 1.0);
    for (int t = 1; t <= plan.tibiaTeeth; ++t) {
        const Vec3 base = Vec3::mix(joint[2], joint[3], t / (plan.tibiaTeeth + 1.0));
        teeth.add(Primitive::roundCone(base, base + Vec3{side * 4.5, 1.5, -1.0}, 1.7, 0.8));
    }
    if (plan.tibiaTeeth > 0)
        volume.add(teeth);
    addTarsus(volume, joint[3], joint[4], plan.radii[4]);
}

void BeetleGenerator::addTarsus(DensityVolume& volume, Vec3 from, Vec3 to, double radius) const
{
    Part tarsus(kLeg, 0.8);
    constexpr int kSegments = 5;
    for (int n = 0; n < kSegments; ++n) {
        const Vec3 a = Vec3::mix(from, to, double(n) / kSegments);
        const Vec3 b = Vec3::mix(from, to, double(n + 1) / kSegments);
        tarsus.add(Primitive::roundCone(a, b, radius * 0.8, radius));
    }
    volume.add(tarsus);

    // Two claws spreading from the last segment.
    const Vec3 direction = (to - from) * (1.0 / Vec3::length(to - from));
    Part claws(kClaw, 1.0);
    for (double spread : {-1.0, 1.0}) {
        const Vec3 tip = to + direction * 4.5 + Vec3{spread * 2.5, 0, -1.0};
        claws.add(Primitive::roundCone(to, tip, 1.3, 0.6));
    }
    volume.add(claws);
}
