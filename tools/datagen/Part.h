#pragma once

#include "Box.h"
#include "Material.h"
#include "Noise.h"
#include "Primitive.h"

#include <cstdint>
#include <optional>
#include <vector>

// One anatomical piece of one material: the union of its primitives, blended
// smoothly over `blend` voxels so that it has one continuous shell and no
// inner walls where its primitives overlap. Separate parts meet with visible
// seams (the densest wins), like the joints between real segments.
class Part {
  public:
    explicit Part(Material material, double blend = 0.0);

    Part& add(Primitive primitive);
    // Multiplies the density by 1 + amplitude·smooth noise at `frequency`
    // features per voxel: the grain of wood or needles.
    Part& grained(std::uint64_t seed, double amplitude, double frequency);

    const std::vector<Primitive>& primitives() const { return primitives_; }
    // How far outside a primitive's box its distance can still matter.
    double margin() const;
    // Union of the primitives' boxes, widened by margin().
    Box bounds() const;

    // Combines the part's distance so far with one more primitive's.
    double unite(double current, double d) const;
    // Intensity at signed distance d of the union, at point p.
    double density(double d, Vec3 p) const;

  private:
    struct Grain {
        Noise noise;
        double amplitude;
        double frequency;
    };

    Material material_;
    double blend_;
    std::vector<Primitive> primitives_;
    std::optional<Grain> grain_;
};
