/*
 * Composes a decorated tree in a pot from solid parts and rasterizes them one after another into a
 * volume. The tier table drives most of it: branches, needles, ornaments and garland derive their
 * positions from the same radius, height and lobe phase, so they stay aligned when a tier changes.
 * Fixed seeds make the layout and texture repeat from run to run.
 */
#include "TreeGenerator.h"

#include "Material.h"
#include "Part.h"
#include "Primitive.h"
#include "SplitMix64.h"
#include "Trig.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kAxisX = 96.0;
constexpr double kAxisY = 96.0;
constexpr int kLobes = 8;
constexpr double kLobeAmplitude = 0.14;
constexpr double kTopRadius = 2.0;

constexpr std::uint64_t kNoiseSeed = 0x7ee5a1225ULL;
constexpr std::uint64_t kLayoutSeed = 0xba11ba11ULL;
constexpr double kNoiseAmplitude = 0.015;

const Material kCeramic = Material::solid(3000.0);
const Material kRim = Material::solid(3200.0);
const Material kSoil{1700.0, 1500.0, 2.0};
const Material kWood{2400.0, 1900.0, 2.0};
const Material kNeedles{1750.0, 850.0, 5.0};
const Material kHook = Material::solid(3300.0);
const Material kBead = Material::solid(3400.0);
const Material kStar = Material::solid(4095.0);
const double kGlass[] = {4000.0, 3800.0, 3600.0};

Vec3 onAxis(double z)
{
    return {kAxisX, kAxisY, z};
}

Vec3 around(double theta, double rho, double z)
{
    return {kAxisX + rho * Trig::cos(theta), kAxisY + rho * Trig::sin(theta), z};
}

} // namespace

double TreeGenerator::Tier::radiusAt(double z) const
{
    if (z < base || z > base + height)
        return 0.0;
    // Linear from radius at the base to kTopRadius at the top, the same profile as the needle cone
    // before lobes and fuzz.
    return radius + (kTopRadius - radius) * (z - base) / height;
}

double TreeGenerator::Tier::lobeAt(double theta) const
{
    // Must match the lobes given to the needle cone, or ornaments and beads would float or sink.
    // The factor ranges from 0.86 to 1.14.
    return 1.0 + kLobeAmplitude * Trig::cos(kLobes * theta + phase);
}

std::vector<TreeGenerator::Tier> TreeGenerator::tiers()
{
    return {{56, 72, 76, 0.0},
            {94, 62, 64, 0.7},
            {128, 55, 52, 1.4},
            {160, 46, 40, 2.1},
            {190, 40, 28, 2.8}};
}

DensityVolume TreeGenerator::generate() const
{
    DensityVolume volume(kX, kY, kZ);
    addPot(volume);
    addTrunk(volume);
    const std::vector<Tier> all = tiers();
    for (std::size_t n = 0; n < all.size(); ++n) {
        addBranches(volume, all[n]);
        addNeedles(volume, all[n], static_cast<int>(n));
    }
    addGarland(volume);
    addOrnaments(volume);
    addStar(volume);
    // Noise comes last because it scales the values already present; a part added later would stay
    // noiseless.
    volume.addNoise(kNoiseSeed, kNoiseAmplitude);
    return volume;
}

void TreeGenerator::addPot(DensityVolume& volume) const
{
    // Walls and bottom of a flower pot: the shell of a frustum with its lid
    // cut away.
    Part pot(kCeramic);
    // The frustum spans z = 4 to 44, and its shell puts the lid at 41.5 to 46.5. Cutting at 41
    // therefore removes the whole lid, while the bottom, from 1.5 to 6.5, remains.
    pot.add(Primitive::verticalCone(onAxis(4), 40, 40, 50).shelled(2.5).clipped({0, 0, 1}, 41.0));
    volume.add(pot);

    Part rim(kRim);
    // Covers z = 38.5 to 45.5, hiding the cut edge of the wall at 41.
    rim.add(Primitive::torus(onAxis(42), 49.5, 3.5));
    volume.add(rim);

    Part soil(kSoil);
    // Starts at z = 7, just above the pot's bottom, and ends at 38, below its cut edge.
    soil.add(Primitive::verticalCone(onAxis(7), 31, 37, 45));
    soil.grained(kLayoutSeed + 1, 0.12, 0.4);
    volume.add(soil);
}

void TreeGenerator::addTrunk(DensityVolume& volume) const
{
    Part trunk(kWood);
    trunk.add(Primitive::roundCone(onAxis(20), onAxis(222), 9.0, 2.5));
    trunk.grained(kLayoutSeed + 2, 0.06, 0.3);
    volume.add(trunk);
}

void TreeGenerator::addBranches(DensityVolume& volume, const Tier& tier) const
{
    // One branch under each lobe, drooping slightly towards its tip.
    Part branches(kWood, 1.5);
    for (int m = 0; m < kLobes; ++m) {
        // Solves kLobes·θ + phase = 2πm, the peak of lobe m. With phase 0.7 and m = 0, θ is
        // −0.0875.
        const double theta = (2.0 * Trig::kPi * m - tier.phase) / kLobes;
        const double z = tier.base + 6.0;
        branches.add(
            Primitive::roundCone(onAxis(z + 3.0), around(theta, tier.radius * 0.85, z), 3.0, 1.2));
    }
    volume.add(branches);
}

void TreeGenerator::addNeedles(DensityVolume& volume, const Tier& tier, int index) const
{
    Part needles(kNeedles);
    needles.add(Primitive::verticalCone(onAxis(tier.base), tier.height, tier.radius, kTopRadius)
                    .lobed(kLobes, kLobeAmplitude, tier.phase)
                    .fuzzed(kLayoutSeed + 10 + std::uint64_t(index), 3.0, 0.22, 2));
    needles.grained(kLayoutSeed + 20 + std::uint64_t(index), 0.25, 0.45);
    volume.add(needles);
}

void TreeGenerator::addOrnaments(DensityVolume& volume) const
{
    struct Ball {
        Vec3 centre;
        double radius;
    };
    std::vector<Ball> placed;
    SplitMix64 random(kLayoutSeed);
    // One entry per tier, so a tier added to the table needs a count here too.
    const int perTier[] = {9, 8, 6, 5, 3};
    const std::vector<Tier> all = tiers();
    for (std::size_t n = 0; n < all.size(); ++n) {
        const Tier& tier = all[n];
        // The limit of 200 attempts ends the search on a crowded tier, which then gets fewer
        // balls.
        for (int count = 0, attempt = 0; count < perTier[n] && attempt < 200; ++attempt) {
            // A rejected attempt also uses up its three draws, so changing their number, order or
            // the spacing test rearranges the balls that follow.
            const double theta = random.uniform(0.0, 2.0 * Trig::kPi);
            const double z = tier.base + tier.height * random.uniform(0.1, 0.55);
            const double radius = random.uniform(4.5, 7.0);
            const double rho = tier.radiusAt(z) * tier.lobeAt(theta) + 1.0;
            // The outline is taken at z but the ball hangs lower: with radius 5, its centre sits 3
            // below.
            const Vec3 centre = around(theta, rho, z - 0.6 * radius);
            // Leaves at least 4 voxels between surfaces, also across tiers: radii 5 and 6 need
            // centres 15 apart.
            const bool clear = std::none_of(placed.begin(), placed.end(), [&](const Ball& b) {
                return Vec3::length(b.centre - centre) < b.radius + radius + 4.0;
            });
            if (!clear)
                continue;
            placed.push_back({centre, radius});
            ++count;
        }
    }
    for (std::size_t n = 0; n < placed.size(); ++n) {
        const Ball& ball = placed[n];
        Part glass(Material{kGlass[n % 3], 2600.0, 1.6});
        glass.add(Primitive::sphere(ball.centre, ball.radius));
        volume.add(glass);
        Part hook(kHook);
        // Begins 1 voxel inside the top of the ball, so no gap opens between them.
        hook.add(Primitive::roundCone(ball.centre + Vec3{0, 0, ball.radius - 1.0},
                                      ball.centre + Vec3{0, 0, ball.radius + 2.0}, 1.8, 1.4));
        volume.add(hook);
    }
}

void TreeGenerator::addGarland(DensityVolume& volume) const
{
    // Beads spiralling up the outline of the tiers, four and a half turns.
    const std::vector<Tier> all = tiers();
    Part beads(kBead);
    constexpr int kBeads = 320;
    for (int n = 0; n < kBeads; ++n) {
        // Dividing by kBeads − 1 makes s reach exactly 1, so the beads run from z = 66 to 216.
        const double s = double(n) / (kBeads - 1);
        const double z = 66.0 + 150.0 * s;
        const double theta = 2.0 * Trig::kPi * 4.5 * s;
        // The outermost tier at this height carries the bead.
        double rho = 0.0;
        for (const Tier& tier : all)
            rho = std::max(rho, tier.radiusAt(z) * tier.lobeAt(theta));
        // No tier covers this height, and a bead here would land near the trunk's axis.
        if (rho <= 0.0)
            continue;
        beads.add(Primitive::sphere(around(theta, rho + 0.5, z), 2.0));
    }
    volume.add(beads);
}

void TreeGenerator::addStar(DensityVolume& volume) const
{
    Part star(kStar, 2.0);
    star.add(Primitive::star(onAxis(236), 16.0, 0.45, 2.5, 1.5));
    // The ball bulges half a voxel past the star's faces, which lie 2.5 + 1.5 = 4 from its
    // mid-plane; the blend of 2 smooths the transition.
    star.add(Primitive::sphere(onAxis(236), 4.5));
    volume.add(star);
}
