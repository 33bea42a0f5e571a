#include "GradientVolume.h"

#include "ParallelChunks.h"
#include "Volume.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr float kUnitScale = 16.0f / 65535.0f;

// Slices each run of slices holds in its rings and scratch, and the most the
// runs may hold together.
constexpr std::size_t kSlicesPerRun = 13;
constexpr std::size_t kScratchBytes = std::size_t(256) << 20;

// One slice of the grid with a border of zeros one point wide, so that the
// smoothing and the differences need no bounds checks: point (i, j) lives at
// (i + 1) + width·(j + 1). Values beyond the volume are 0, so that a face
// with matter at it lights as a surface.
class PaddedSlice {
public:
    PaddedSlice(int nx, int ny)
        : nx_(nx), ny_(ny), width_(nx + 2), values_(std::size_t(nx + 2) * (ny + 2), 0.0f)
    {
    }

    float* row(int j) { return values_.data() + std::size_t(width_) * std::size_t(j + 1) + 1; }
    const float* row(int j) const
    {
        return values_.data() + std::size_t(width_) * std::size_t(j + 1) + 1;
    }
    int width() const { return width_; }
    int nx() const { return nx_; }
    int ny() const { return ny_; }

private:
    int nx_;
    int ny_;
    int width_;
    std::vector<float> values_;
};

// (1, 2, 1) / 4 across y, over the whole padded width (the border columns
// come out 0, as they are 0 in `src`).
void smoothAcrossY(const PaddedSlice& src, PaddedSlice& dst)
{
    for (int j = 0; j < src.ny(); ++j) {
        const float* below = src.row(j - 1) - 1;
        const float* here = src.row(j) - 1;
        const float* above = src.row(j + 1) - 1;
        float* out = dst.row(j) - 1;
        for (int c = 0; c < src.width(); ++c)
            out[c] = 0.25f * below[c] + 0.5f * here[c] + 0.25f * above[c];
    }
}

// (1, 2, 1) / 4 across x, inside the border.
void smoothAcrossX(const PaddedSlice& src, PaddedSlice& dst)
{
    for (int j = 0; j < src.ny(); ++j) {
        const float* in = src.row(j);
        float* out = dst.row(j);
        for (int i = 0; i < src.nx(); ++i)
            out[i] = 0.25f * in[i - 1] + 0.5f * in[i] + 0.25f * in[i + 1];
    }
}

// Grid point (i, j, k) is the voxel (i·s + s/2, j·s + s/2, k·s + s/2).
void readSlice(std::uint16_t x, std::uint16_t y, std::uint16_t z, const unsigned char* voxels,
               int stride, int k, PaddedSlice& slice)
{
    const int sizeZ = (z + stride - 1) / stride;
    for (int j = 0; j < slice.ny(); ++j) {
        float* out = slice.row(j);
        if (k < 0 || k >= sizeZ) {
            std::fill(out, out + slice.nx(), 0.0f);
            continue;
        }
        const int vk = std::min(k * stride + stride / 2, z - 1);
        const int vj = std::min(j * stride + stride / 2, y - 1);
        const unsigned char* in =
            voxels + 2 * std::size_t(x) * (std::size_t(vj) + std::size_t(y) * std::size_t(vk));
        if (stride == 1) {
            for (int i = 0; i < slice.nx(); ++i)
                out[i] = float(Volume::voxelAt(in, std::size_t(i))) * kUnitScale;
            continue;
        }
        for (int i = 0; i < slice.nx(); ++i) {
            const int vi = std::min(i * stride + stride / 2, x - 1);
            out[i] = float(Volume::voxelAt(in, std::size_t(vi))) * kUnitScale;
        }
    }
}

// The last three slices asked for, by slice index; asked for in rising
// order, each is made once.
class SliceRing {
public:
    SliceRing(int nx, int ny)
        : slices_{PaddedSlice(nx, ny), PaddedSlice(nx, ny), PaddedSlice(nx, ny)}
    {
    }

    template <typename Make> const PaddedSlice& get(int k, Make&& make)
    {
        const std::size_t slot = std::size_t(((k % 3) + 3) % 3);
        if (!made_[slot] || keys_[slot] != k) {
            make(k, slices_[slot]);
            keys_[slot] = k;
            made_[slot] = true;
        }
        return slices_[slot];
    }

private:
    std::array<PaddedSlice, 3> slices_;
    std::array<int, 3> keys_{};
    std::array<bool, 3> made_{};
};

// 0.25·a + 0.5·b + 0.25·c, point by point inside the border.
void blend(const PaddedSlice& a, const PaddedSlice& b, const PaddedSlice& c, PaddedSlice& out)
{
    for (int j = 0; j < out.ny(); ++j) {
        const float* pa = a.row(j);
        const float* pb = b.row(j);
        const float* pc = c.row(j);
        float* po = out.row(j);
        for (int i = 0; i < out.nx(); ++i)
            po[i] = 0.25f * pa[i] + 0.5f * pb[i] + 0.25f * pc[i];
    }
}

// Rounds to nearest, halves up; the argument is never negative here.
std::uint8_t roundedByte(float value)
{
    return std::uint8_t(std::min(value + 0.5f, 255.0f));
}

void encode(float gx, float gy, float gz, std::uint8_t* out)
{
    const float squared = gx * gx + gy * gy + gz * gz;
    if (squared == 0.0f) {
        // Flat: most of a volume is empty space.
        out[0] = out[1] = out[2] = 128;
        out[3] = 0;
        return;
    }
    const float length = std::sqrt(squared);
    const float half = 127.5f / length;
    out[0] = roundedByte(gx * half + 127.5f);
    out[1] = roundedByte(gy * half + 127.5f);
    out[2] = roundedByte(gz * half + 127.5f);
    out[3] = roundedByte(length / GradientVolume::kMagnitudeStep);
}

// Grid slices [first, last) of `g`'s sizes and stride into `texels`.
void computeSlices(std::uint16_t x, std::uint16_t y, std::uint16_t z, const unsigned char* voxels,
                   const std::array<float, 3>& perStep, const GradientVolume& g,
                   std::uint8_t* texels, int first, int last)
{
    const int s = g.stride();
    const int nx = g.sizeX();
    const int ny = g.sizeY();
    // The values are first smoothed by (1, 2, 1) / 4 along every axis, then
    // differenced Sobel-style: a central difference along one axis of the
    // smoothed values, smoothed again across the other two. Together a
    // 5 × 5 × 5 kernel: it keeps faint noise from showing as grain in the
    // lighting, at the price of normals about two voxels wide. Slices are
    // made once each, in rising order, through rings of three.
    SliceRing raw(nx, ny);
    SliceRing smoothed(nx, ny);
    SliceRing acrossXY(nx, ny);
    PaddedSlice scratch(nx, ny);
    PaddedSlice alongZ(nx, ny);
    PaddedSlice forX(nx, ny);
    PaddedSlice forY(nx, ny);
    const auto readRaw = [&](int k, PaddedSlice& out) { readSlice(x, y, z, voxels, s, k, out); };
    const auto makeSmoothed = [&](int k, PaddedSlice& out) {
        const PaddedSlice& below = raw.get(k - 1, readRaw);
        const PaddedSlice& here = raw.get(k, readRaw);
        const PaddedSlice& above = raw.get(k + 1, readRaw);
        blend(below, here, above, out);
        smoothAcrossY(out, scratch);
        smoothAcrossX(scratch, out);
    };
    const auto makeAcrossXY = [&](int k, PaddedSlice& out) {
        smoothAcrossY(smoothed.get(k, makeSmoothed), scratch);
        smoothAcrossX(scratch, out);
    };
    // Per unit of the finest spacing: a central difference spans two grid
    // steps of s voxels each.
    const float scaleX = perStep[0];
    const float scaleY = perStep[1];
    const float scaleZ = perStep[2];
    for (int k = first; k < last; ++k) {
        // Rising order: k − 1, k, k + 1 of each ring.
        const PaddedSlice& zBelowSlice = acrossXY.get(k - 1, makeAcrossXY);
        const PaddedSlice& wBelow = smoothed.get(k - 1, makeSmoothed);
        const PaddedSlice& wHere = smoothed.get(k, makeSmoothed);
        const PaddedSlice& zAboveSlice = acrossXY.get(k + 1, makeAcrossXY);
        const PaddedSlice& wAbove = smoothed.get(k + 1, makeSmoothed);
        blend(wBelow, wHere, wAbove, alongZ);
        smoothAcrossY(alongZ, forX);
        smoothAcrossX(alongZ, forY);
        std::uint8_t* out = texels + 4 * std::size_t(nx) * ny * std::size_t(k);
        for (int j = 0; j < ny; ++j) {
            const float* fx = forX.row(j);
            const float* fyBelow = forY.row(j - 1);
            const float* fyAbove = forY.row(j + 1);
            const float* zBelow = zBelowSlice.row(j);
            const float* zAbove = zAboveSlice.row(j);
            for (int i = 0; i < nx; ++i, out += 4)
                encode((fx[i + 1] - fx[i - 1]) * scaleX, (fyAbove[i] - fyBelow[i]) * scaleY,
                       (zAbove[i] - zBelow[i]) * scaleZ, out);
        }
    }
}

} // namespace

int GradientVolume::strideFor(std::uint64_t voxelCount)
{
    int stride = 1;
    while (stride < 4 && voxelCount / (std::uint64_t(stride) * stride * stride) > kMaxPoints)
        stride *= 2;
    return stride;
}

GradientVolume GradientVolume::compute(std::uint16_t x, std::uint16_t y, std::uint16_t z,
                                       const unsigned char* voxels,
                                       const std::array<float, 3>& spacing)
{
    GradientVolume g;
    g.stride_ = strideFor(std::uint64_t(x) * y * z);
    const int s = g.stride_;
    g.sizeX_ = (x + s - 1) / s;
    g.sizeY_ = (y + s - 1) / s;
    g.sizeZ_ = (z + s - 1) / s;
    const int nx = g.sizeX_;
    const int ny = g.sizeY_;
    g.texels_.resize(4 * std::size_t(nx) * ny * g.sizeZ_);

    // 1 / (2·s) per voxel; an axis of coarser spacing has its voxels that
    // many finest units apart. Spacing 1 leaves exactly 1 / (2·s).
    const float finest = std::min({spacing[0], spacing[1], spacing[2]});
    const float perVoxel = 1.0f / (2.0f * float(s));
    const std::array<float, 3> perStep{perVoxel / (spacing[0] / finest),
                                       perVoxel / (spacing[1] / finest),
                                       perVoxel / (spacing[2] / finest)};

    // The slices are independent but for the rings that carry each one's
    // neighbours, so runs of slices go to the cores, each with rings of its
    // own (a few slices read twice at the runs' ends). Bounded so that the
    // rings' slices take at most kScratchBytes together.
    const std::size_t ringBytes = kSlicesPerRun * sizeof(float) * std::size_t(nx + 2) * (ny + 2);
    const std::size_t runs = std::max<std::size_t>(1, kScratchBytes / ringBytes);
    const std::size_t perRun = std::max<std::size_t>(8, std::size_t(g.sizeZ_) / runs);
    ParallelChunks::run(std::size_t(g.sizeZ_), perRun, [&](std::size_t from, std::size_t to) {
        computeSlices(x, y, z, voxels, perStep, g, g.texels_.data(), int(from), int(to));
    });
    return g;
}
