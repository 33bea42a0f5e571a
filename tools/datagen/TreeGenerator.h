#pragma once

#include "DensityVolume.h"

#include <vector>

// The built-in "XMasTree" volume, 192 × 192 × 256, the tree standing upright
// along +z: a pot of soil, a tapering trunk with branches, five tiers of
// needles with lobed, fuzzy outlines (~850 inside, ~1750 in the outer
// layer), dense glass balls (3600–4000) and a garland of beads, and a star
// at 4095 on top. Deterministic: the same voxels on every run.
class TreeGenerator {
  public:
    static constexpr int kX = 192;
    static constexpr int kY = 192;
    static constexpr int kZ = 256;

    DensityVolume generate() const;

  private:
    // A cone of needles from `base` up to base + height, `radius` wide at the
    // bottom; its outline has eight lobes turned by `phase`.
    struct Tier {
        double base;
        double height;
        double radius;
        double phase;

        // The radius of the (unlobed) cone at height z, 0 outside the tier.
        double radiusAt(double z) const;
        // The lobe factor of the outline at angle θ.
        double lobeAt(double theta) const;
    };

    static std::vector<Tier> tiers();

    void addPot(DensityVolume& volume) const;
    void addTrunk(DensityVolume& volume) const;
    void addBranches(DensityVolume& volume, const Tier& tier) const;
    void addNeedles(DensityVolume& volume, const Tier& tier, int index) const;
    void addOrnaments(DensityVolume& volume) const;
    void addGarland(DensityVolume& volume) const;
    void addStar(DensityVolume& volume) const;
};
