#pragma once

#include "DensityVolume.h"
#include "Vec3.h"

#include <vector>

// The built-in "stagbeetle277x277x164" volume: a synthetic male stag beetle
// lying in the x/y plane, head towards +y, back towards +z, legs standing on
// an invisible ground. Chitin shells (~3000–3300) around soft tissue
// (~1000–1400), denser ridges along the elytral seam and the pronotum's
// margins, and the densest material (~4000) in the eyes, the mandible tips
// and the claws. Deterministic: the same voxels on every run.
class BeetleGenerator {
  public:
    static constexpr int kX = 277;
    static constexpr int kY = 277;
    static constexpr int kZ = 164;

    DensityVolume generate() const;

  private:
    // One leg as the points of its joints, mirrored by side: body → coxa →
    // femur → tibia → tarsus end, with the segment radii at each joint.
    struct LegPlan {
        Vec3 joints[5];
        double radii[5];
        int tibiaTeeth;
    };

    static Vec3 at(double side, double dx, double y, double dz);

    void addTrunk(DensityVolume& volume) const;
    void addElytra(DensityVolume& volume) const;
    void addHead(DensityVolume& volume) const;
    void addInnerOrgans(DensityVolume& volume) const;
    void addMandible(DensityVolume& volume, double side) const;
    void addAntenna(DensityVolume& volume, double side) const;
    void addLeg(DensityVolume& volume, const LegPlan& plan, double side) const;
    void addTarsus(DensityVolume& volume, Vec3 from, Vec3 to, double radius) const;
    static std::vector<LegPlan> legPlans();
};
